#pragma once
// The smart paper assembly dialog "组卷设置": difficulty, the share of chapter questions against
// past-paper questions and four options; "开始组卷" builds the paper and enters it. Nothing
// chosen here is stored.
#include "app/startup/app_context.h"
#include "catalogue/run_starter.h"
#include "practice/builders/paper_builders.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class SmartPaperDialog
{
public:
    static QString tag(); // "zu_ti_setting_dialog"
    // False once closed (cancelled, or after a run was started); none (and the toast
    // "未知科目") when no current category resolves.
    // The current category of state; the dialog in overlays.
    static QCoro::Task<std::optional<bool>> show(const AppState &state, OverlayManager &overlays);
};

class SmartPaperState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int dialogId READ dialogId WRITE setDialogId)
    // [{"label", "value"}]: 随机 0, 简单 1, 中等 2, 困难 3.
    Q_PROPERTY(QVariantList levels READ levels CONSTANT)
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY changed)
    // Share of chapter questions in percent, 0 to 100 in steps of 10.
    Q_PROPERTY(double chapterShare READ chapterShare WRITE setChapterShare NOTIFY changed)
    Q_PROPERTY(int chapterPercent READ chapterPercent NOTIFY changed)
    Q_PROPERTY(int ztiPercent READ ztiPercent NOTIFY changed)
    Q_PROPERTY(bool showAnalysis READ showAnalysis WRITE setShowAnalysis NOTIFY changed)
    Q_PROPERTY(bool randOption READ randOption WRITE setRandOption NOTIFY changed)
    Q_PROPERTY(bool errorFirst READ errorFirst WRITE setErrorFirst NOTIFY changed)
    Q_PROPERTY(bool unDoneFirst READ unDoneFirst WRITE setUnDoneFirst NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)

public:
    // QML's: everything below from the engine's context.
    explicit SmartPaperState(QObject *parent = nullptr);
    // context: the paper builder (the application's is HomeRuns::smartPaper), the current
    // category (appState) and the dialog layer that closes the dialog.
    explicit SmartPaperState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    int dialogId() const { return m_dialogId; }
    void setDialogId(int id) { m_dialogId = id; }
    static QVariantList levels();
    int level() const { return m_level; }
    void setLevel(int level);
    double chapterShare() const { return m_chapterShare; }
    void setChapterShare(double share);
    int chapterPercent() const;
    int ztiPercent() const;
    bool showAnalysis() const { return m_showAnalysis; }
    void setShowAnalysis(bool on);
    bool randOption() const { return m_randOption; }
    void setRandOption(bool on);
    bool errorFirst() const { return m_errorFirst; }
    void setErrorFirst(bool on);
    bool unDoneFirst() const { return m_unDoneFirst; }
    void setUnDoneFirst(bool on);
    bool starting() const { return m_starter.busy(); }

    // What the builder is asked for, for the current category.
    SmartPaperOptions options(qint64 categoryId) const;

    static QString shortageToast(); // "该难度下没有足够的试题，请选择其他难度"
    static QString failureToast();  // "加载失败": the paper could not be read from the bank

    QCoro::Task<RunStarter::Outcome> startPaper();
    Q_INVOKABLE void start();
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void startingChanged();

private:
    template <typename T> void assign(T &field, T value);

    AppContextLink m_context;
    int m_dialogId = 0;
    int m_level = 0;
    double m_chapterShare = 50;
    bool m_showAnalysis = false;
    bool m_randOption = false;
    bool m_errorFirst = false;
    bool m_unDoneFirst = false;
    RunStarter m_starter;
};
