#pragma once
// The overlay layers drawn above the pages: dialogs addressed by tag (each answers a boolean
// result to whoever awaits it), attached pop-ups anchored to an item, the toast slot (only the
// newest toast is kept) and the loading slot. The QML host (qml/kit/OverlayHost.qml) draws
// what this object holds; all rules live here so that they can be tested without a window.
#include <QAbstractListModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

struct DialogOptions
{
    enum class Alignment { Center, Top, Bottom };

    // Default dimming: black at 46 %.
    static QColor defaultMaskColor() { return QColor(0, 0, 0, 117); }

    Alignment alignment = Alignment::Center;
    QColor maskColor = defaultMaskColor();
    // A click on the mask closes the dialog with the result false.
    bool clickMaskDismiss = true;
    // The back action (Escape, the mouse's back button) closes the dialog with the result false.
    bool backDismiss = true;
    // Only one dialog of this tag at a time: a show while one is open opens nothing and
    // answers false at once.
    bool keepSingle = false;
    // Fade and scale in/out.
    bool animate = true;
    // Attached pop-up: the body is placed against this item (a QQuickItem) instead of the
    // window's centre. anchorAlignment says where: below the anchor, left edges aligned, by default.
    QPointer<QObject> anchor;
    Qt::Alignment anchorAlignment = Qt::AlignBottom | Qt::AlignLeft;
    // Called with the result right before the dialog is removed, on every path that closes it.
    std::function<void(bool result)> onClosing;
};

// The open dialogs, bottom first. Roles are read by the QML host.
class OverlayDialogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TagRole,
        ComponentRole,
        PropertiesRole,
        MaskColorRole,
        AlignmentRole,   // "center", "top", "bottom"
        AnchorRole,      // QObject* or null
        AnchorAlignmentRole, // int (Qt::Alignment)
        AnimateRole,
    };
    struct Entry
    {
        int id = 0;
        QString tag;
        QString component;
        QVariantMap properties;
        DialogOptions options;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Entry> &entries() const { return m_entries; }
    void append(Entry e);
    // Removes the entry with this id; returns it (id 0 when none).
    Entry take(int id);

private:
    std::vector<Entry> m_entries;
};

class OverlayManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel *dialogs READ dialogs CONSTANT)
    Q_PROPERTY(int dialogCount READ dialogCount NOTIFY dialogsChanged)
    Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY toastChanged)
    Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
    Q_PROPERTY(int toastSerial READ toastSerial NOTIFY toastChanged)
    Q_PROPERTY(bool loadingVisible READ loadingVisible NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY loadingChanged)
    // Dialogs below this index were open before the loading indicator came up and are drawn
    // under it; the later ones (a dialog opened while loading) are drawn above it.
    Q_PROPERTY(int loadingBase READ loadingBase NOTIFY loadingChanged)
public:
    static constexpr int defaultToastMs = 1500;

    static OverlayManager *instance();

    // Opens a dialog whose body is the QML component at qmlComponent (qrc:/Quorvel/...; empty:
    // no body, only the mask) created with properties (plus "dialogTag" and "dialogId").
    // Completes with the result it is closed with.
    QCoro::Task<bool> showDialog(const QString &tag, const QString &qmlComponent,
                                 QVariantMap properties = {}, DialogOptions options = {});

    // Closes the newest open dialog of this tag (an empty tag: the newest of any tag) with
    // result; nothing happens when none is open.
    Q_INVOKABLE void closeDialog(const QString &tag, bool result = false);
    Q_INVOKABLE void closeDialogById(int id, bool result = false);
    Q_INVOKABLE bool isOpen(const QString &tag) const;
    // The id of the newest open dialog of this tag, 0 when none is open.
    int newestDialogId(const QString &tag) const;
    int dialogCount() const;
    QStringList openTags() const; // bottom first

    // Pointer input on the mask of the dialog with this id.
    Q_INVOKABLE void maskClicked(int id);
    // The back action: closes the newest dialog when it allows it and is not under the loading
    // indicator. True when an overlay took the action (any dialog or the loading indicator is
    // up), so that pages must not act on it.
    Q_INVOKABLE bool handleBack();

    // Toast slot: the newest toast replaces the one shown at once.
    void showToast(const QString &msg, int displayMs = defaultToastMs);
    bool toastVisible() const { return m_toastVisible; }
    QString toastText() const { return m_toastText; }
    int toastSerial() const { return m_toastSerial; }

    // Loading slot (LoadingManager drives it): shown keeps the indicator and swaps the text.
    void showLoading(const QString &msg);
    void hideLoading();
    bool loadingVisible() const { return m_loadingVisible; }
    QString loadingText() const { return m_loadingText; }
    int loadingBase() const { return m_loadingVisible ? m_loadingBase : 0; }

    QAbstractItemModel *dialogs() { return &m_model; }

    // Closes every dialog (result false), the toast and the loading indicator.
    void reset();

signals:
    void dialogsChanged();
    void dialogOpened(const QString &tag, int id);
    void dialogClosed(const QString &tag, int id, bool result);
    void toastChanged();
    void loadingChanged();

private:
    OverlayManager();
    void finish(int id, bool result);

    OverlayDialogModel m_model;
    int m_nextId = 1;
    bool m_toastVisible = false;
    QString m_toastText;
    int m_toastSerial = 0;
    QTimer m_toastTimer;
    bool m_loadingVisible = false;
    QString m_loadingText;
    int m_loadingBase = 0;
};
