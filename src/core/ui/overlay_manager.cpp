/*
 * Keeps the stack of open dialogs, the toast and the loading state, and announces changes through
 * signals. Opening a dialog registers a wait object under a fresh id, adds a model row and
 * suspends the coroutine. Closing by tag, id, mask, back action or reset ends in finish(), which
 * runs the closing hook, removes the row, emits the signals and then resumes the waiter. Hooks,
 * slots and resumed coroutines run synchronously and may re-enter the manager, so the order of
 * steps in finish() matters.
 */
#include "core/ui/overlay_manager.h"

#include <algorithm>
#include <coroutine>
#include <map>

namespace {

// The result of one dialog and the coroutine waiting for it. The waiter is resumed right where
// the dialog is closed, after the dialog has left the model.
struct DialogWait
{
    bool done = false;
    bool result = false;
    std::coroutine_handle<> waiter;

    // Only the first call counts. done and result are set and the handle is cleared before
    // resuming, because the coroutine runs inside resume() and reads the result at once.
    void complete(bool r)
    {
        if (done)
            return;
        done = true;
        result = r;
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

struct DialogAwaiter
{
    std::shared_ptr<DialogWait> wait;
    // If the dialog was closed before the co_await was reached, the coroutine goes on without
    // suspending; no later call would resume it.
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { wait->waiter = h; }
    bool await_resume() const noexcept { return wait->result; }
};

// Waits by dialog id: showDialog() adds one before the dialog becomes visible to others, and
// finish() removes it.
std::map<int, std::shared_ptr<DialogWait>> &waits()
{
    static std::map<int, std::shared_ptr<DialogWait>> w;
    return w;
}

QString alignmentName(DialogOptions::Alignment a)
{
    switch (a) {
    case DialogOptions::Alignment::Top:
        return QStringLiteral("top");
    case DialogOptions::Alignment::Bottom:
        return QStringLiteral("bottom");
    case DialogOptions::Alignment::Center:
        break;
    }
    return QStringLiteral("center");
}

} // namespace

// ---- model -------------------------------------------------------------------------------

int OverlayDialogModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant OverlayDialogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_entries.size()))
        return {};
    const Entry &e = m_entries[size_t(index.row())];
    switch (role) {
    case IdRole:
        return e.id;
    case TagRole:
        return e.tag;
    case ComponentRole:
        return e.component;
    case PropertiesRole:
        return e.properties;
    case MaskColorRole:
        return e.options.maskColor;
    case AlignmentRole:
        return alignmentName(e.options.alignment);
    case AnchorRole:
        // The QPointer yields null once the anchor item has been destroyed, so the view never
        // receives a dangling pointer.
        return QVariant::fromValue(e.options.anchor.data());
    case AnchorAlignmentRole:
        return int(e.options.anchorAlignment);
    case AnimateRole:
        return e.options.animate;
    default:
        return {};
    }
}

QHash<int, QByteArray> OverlayDialogModel::roleNames() const
{
    return {
        {IdRole, "dialogId"},
        {TagRole, "dialogTag"},
        {ComponentRole, "component"},
        {PropertiesRole, "properties"},
        {MaskColorRole, "maskColor"},
        {AlignmentRole, "alignment"},
        {AnchorRole, "anchor"},
        {AnchorAlignmentRole, "anchorAlignment"},
        {AnimateRole, "animate"},
    };
}

void OverlayDialogModel::append(Entry e)
{
    // The new row's index is the size before the insertion, and the view must be told of it before
    // the vector changes.
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.push_back(std::move(e));
    endInsertRows();
}

OverlayDialogModel::Entry OverlayDialogModel::take(int id)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
    if (it == m_entries.end())
        return {};
    // The row is worked out and the entry moved out before erase() invalidates the iterator. Real
    // ids start at 1, so the default id 0 can mean "not found".
    const int row = int(it - m_entries.begin());
    beginRemoveRows({}, row, row);
    Entry e = std::move(*it);
    m_entries.erase(it);
    endRemoveRows();
    return e;
}

// ---- manager -----------------------------------------------------------------------------

OverlayManager::OverlayManager()
{
    // Single shot: each showToast() gets one timeout, which hides the toast but leaves its text in
    // place.
    m_toastTimer.setSingleShot(true);
    connect(&m_toastTimer, &QTimer::timeout, this, [this] {
        m_toastVisible = false;
        emit toastChanged();
    });
}

OverlayManager *OverlayManager::instance()
{
    static OverlayManager *manager = new OverlayManager();
    return manager;
}

QCoro::Task<bool> OverlayManager::showDialog(const QString &tag, const QString &qmlComponent,
                                             QVariantMap properties, DialogOptions options)
{
    // A refused show answers before any id, wait or row exists, so its onClosing hook is not
    // called.
    if (options.keepSingle && isOpen(tag))
        co_return false;

    const int id = m_nextId++;
    // These two keys overwrite any the caller passed under the same names.
    properties.insert(QStringLiteral("dialogTag"), tag);
    properties.insert(QStringLiteral("dialogId"), id);

    // The wait is registered before the signals go out, so a slot that closes the dialog at once
    // still finds it. A QCoro task starts eagerly, so the row exists when showDialog() returns to
    // its caller; LoadingManager relies on this to read the new id.
    auto wait = std::make_shared<DialogWait>();
    waits()[id] = wait;
    m_model.append({id, tag, qmlComponent, std::move(properties), std::move(options)});
    emit dialogsChanged();
    emit dialogOpened(tag, id);

    // The awaiter is a named local: GCC 12 destroys a temporary awaiter of "co_return co_await"
    // twice, which released the shared wait one time too many.
    DialogAwaiter awaiter{wait};
    const bool result = co_await awaiter;
    co_return result;
}

void OverlayManager::finish(int id, bool result)
{
    const auto &entries = m_model.entries();
    auto it = std::find_if(entries.begin(), entries.end(), [id](const auto &e) { return e.id == id; });
    if (it == entries.end())
        return;
    // The closing hook runs while the dialog is still listed, so it may look at it.
    if (it->options.onClosing) {
        // Called through a copy, since the hook may open or close dialogs and so move or destroy
        // the entry that holds it.
        auto hook = it->options.onClosing;
        hook(result);
    }
    // Looked up afresh because the hook may have changed the rows. A dialog under the loading
    // indicator lowers the base when it goes: with base 2, closing row 0 leaves base 1, and the
    // other old dialog stays underneath.
    const auto &now = m_model.entries();
    const auto at = std::find_if(now.begin(), now.end(), [id](const auto &x) { return x.id == id; });
    const bool belowLoading = at != now.end() && int(at - now.begin()) < m_loadingBase;
    OverlayDialogModel::Entry e = m_model.take(id);
    if (e.id == 0)
        return; // the hook closed it already
    if (belowLoading) {
        --m_loadingBase;
        if (m_loadingVisible)
            emit loadingChanged();
    }
    emit dialogsChanged();
    emit dialogClosed(e.tag, e.id, result);
    auto w = waits().find(id);
    if (w != waits().end()) {
        // The wait leaves the map before completion, because the resumed coroutine may open or
        // close dialogs and change the map. The local pointer keeps it alive meanwhile.
        std::shared_ptr<DialogWait> wait = w->second;
        waits().erase(w);
        wait->complete(result);
    }
}

void OverlayManager::closeDialog(const QString &tag, bool result)
{
    const auto &entries = m_model.entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (tag.isEmpty() || it->tag == tag) {
            // finish() changes the vector, so the loop must return here and not touch its
            // iterators again.
            finish(it->id, result);
            return;
        }
    }
}

void OverlayManager::closeDialogById(int id, bool result)
{
    finish(id, result);
}

bool OverlayManager::isOpen(const QString &tag) const
{
    const auto &entries = m_model.entries();
    return std::any_of(entries.begin(), entries.end(), [&](const auto &e) { return e.tag == tag; });
}

int OverlayManager::dialogCount() const
{
    return int(m_model.entries().size());
}

QStringList OverlayManager::openTags() const
{
    QStringList tags;
    for (const auto &e : m_model.entries())
        tags << e.tag;
    return tags;
}

void OverlayManager::maskClicked(int id)
{
    const auto &entries = m_model.entries();
    auto it = std::find_if(entries.begin(), entries.end(), [id](const auto &e) { return e.id == id; });
    // A click for a dialog that has already gone finds no entry and is ignored.
    if (it != entries.end() && it->options.clickMaskDismiss)
        finish(id, false);
}

int OverlayManager::newestDialogId(const QString &tag) const
{
    const auto &entries = m_model.entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->tag == tag)
            return it->id;
    return 0;
}

bool OverlayManager::handleBack()
{
    const auto &entries = m_model.entries();
    // Nothing above the loading indicator can be closed here. With base 2 and two dialogs the
    // action is swallowed; a third one opened during loading makes the size 3 and may close. Only
    // with no dialog and no indicator is the answer false.
    if (entries.empty() || (m_loadingVisible && int(entries.size()) <= m_loadingBase))
        return !entries.empty() || m_loadingVisible;
    const auto &top = entries.back();
    if (top.options.backDismiss)
        finish(top.id, false);
    // A dialog that refuses the back action still consumes it.
    return true;
}

void OverlayManager::showToast(const QString &msg, int displayMs)
{
    m_toastText = msg;
    m_toastVisible = true;
    // The serial changes even when the text repeats, so two equal toasts can be told apart.
    ++m_toastSerial;
    // start() restarts a running timer, so the new toast gets its full time; a negative time
    // counts as 0.
    m_toastTimer.start(std::max(0, displayMs));
    emit toastChanged();
}

void OverlayManager::showLoading(const QString &msg)
{
    if (m_loadingVisible && m_loadingText == msg)
        return;
    // The base is taken only when the indicator comes up. A mere text change keeps it, so dialogs
    // opened during loading stay above.
    if (!m_loadingVisible)
        m_loadingBase = dialogCount();
    m_loadingVisible = true;
    m_loadingText = msg;
    emit loadingChanged();
}

void OverlayManager::hideLoading()
{
    if (!m_loadingVisible)
        return;
    m_loadingVisible = false;
    emit loadingChanged();
}

void OverlayManager::reset()
{
    // The list is read again on each pass because finish() runs hooks and waiters that may change
    // it. Dialogs go newest first, and one opened meanwhile is closed too.
    while (!m_model.entries().empty())
        finish(m_model.entries().back().id, false);
    m_toastTimer.stop();
    if (m_toastVisible) {
        m_toastVisible = false;
        emit toastChanged();
    }
    hideLoading();
}

