#pragma once

#include "core/record.h"
#include "window/controls.h"
#include "window/history.h"
#include "window/recoverykeeper.h"
#include "window/savedstate.h"
#include "window/screenfit.h"
#include "window/screenplacement.h"
#include "window/windowplatform.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStyle;

namespace nuberan::window {

struct SiteUrls {
    QString domei;
    QString old;
};

// The tool's one window. It is the record: every value lives in its widget, so
// what the operations read is what the user sees.
class Form1 final : public QWidget, public IntroRecord {
    Q_OBJECT

public:
    Form1(WindowPlatform& platform, QString programFolder, SiteUrls sites,
          QWidget* parent = nullptr);
    ~Form1() override;

    QString value(FieldKey key) const override;
    void setValue(FieldKey key, const QString& text) override;

    // Keeps the record in a recovery file in `folder`, written `delay` after a change,
    // and offers at Load() what a window that ended without closing left there.
    // Before Load(); without it nothing is kept.
    void keepRecoveryIn(const QString& folder,
                        std::chrono::milliseconds delay = std::chrono::seconds(1));

    // Before the first show: centre the window, offer a recovery file left behind,
    // then load the settings file that `commandLine` (the text after the program's
    // name) names, if any.
    void Load(const QString& commandLine);
    // After Load, on Windows: the items "新規" and "バージョン情報" in the window's
    // system menu (Alt+Space); the second shows `versionText` in a box.
    void addSystemMenuItems(const QString& versionText);

    QWidget* control(const ControlInfo& info) const;
    QWidget* fieldWidget(FieldKey key) const;
    // The scale the layout is drawn at: 1 unless the screen is too small for it.
    qreal scale() const { return m_placement.scale(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void createControls();
    void runCommand(Command command);

    void cmdBrowse_Click();
    bool cmdSave_Click();
    void cmdLoad_Click();
    void cmdWrite_Click();
    void cmdDomei_Click();
    void cmdOld_Click();
    void cboMain_Click(int index);
    void txtMain_GotFocus(int index);
    void cboMain_GotFocus(int index);
    bool fieldKeyDown(QWidget* receiver, QKeyEvent* event);
    void Form1_KeyDown(QKeyEvent* event);

    void newPage();
    bool mayClose();

    void loadFile(const QString& path, bool scenario, const QString& note = {});
    Status readFile(const QString& path, bool scenario);
    bool loadKeptInput(const QString& path);
    void warnOf(const Status& status, bool fieldsChanged, const QString& note);
    // The file the dialogs start from, whatever route it came by.
    void noteFile(const QString& path);

    // The commands that set many fields at once are steps of the window's history.
    using State = History::State;
    State state() const;
    void restore(const State& state);
    template <class Command> bool asStep(Command&& command);
    bool historyKeyDown(QWidget* receiver, const QKeyEvent& event);
    void windowUndo();
    QString redoneValue(FieldKey key);
    void fieldChanged();

    WindowPlatform& m_platform;
    QString m_programFolder;
    SiteUrls m_sites;

    QLineEdit* m_lblPath = nullptr;
    std::array<QWidget*, kTextFieldCount> m_txtMain{};
    std::array<QComboBox*, kChoiceFieldCount> m_cboMain{};
    std::array<QWidget*, kControls.size()> m_controls{};

    History m_history;
    QString m_fileInHand;
    QSet<QString> m_toldNotes; // notes of テキスト作成 already shown
    RecoveryKeeper m_keeper;
    SavedState m_saved;

    // The field that last took the focus; never reset, so Ctrl+A still reaches
    // it while a button has the focus.
    qint16 m_focusIndex = 0;
    bool m_textHasFocus = false;
    bool m_comboHasFocus = false;

    // Drawn smaller where the screen is too small: the placement decides when and at
    // which scale; the restyling and the layout at that scale are the window's.
    void setScale(qreal scale);
    std::array<QLabel*, kLabels.size()> m_labels{};
    // Constructed after the QWidget base, so the window it places is one already.
    ScreenPlacement m_placement{*this, kClientArea.pixels().size(),
                                [this](qreal scale) { setScale(scale); }};

    QString m_versionText;
    // Below scale 1 the style's metrics go smaller too; a child, so that it outlives
    // the controls that use it.
    QStyle* m_scaledStyle = nullptr;
};

} // namespace nuberan::window
