// Placeholder translation unit until this layer has code of its own.
