// The import window: the bank file's name, "..." to pick it, " - Atualizar" to import it and
// " - Sair" to end the program. The import itself is ImportJob's; the form lends it the status
// bar, the message loop and the local files.
#pragma once

#include "controls/LinkList.h"
#include "controls/window/uiStdCtrls.h"
#include "import_client/ImportJob.h"
#include "import_client/ImportTexts.h"

#include <optional>

class TtUpdateCeps : public ui::Form, private orv::IStatusSink, private orv::IMessagePump {
public:
    explicit TtUpdateCeps(orv::ICommandRunner& runner);

    // "...": the chosen file's name, trimmed, into the edit.
    void SpeedButton1Click();
    // " - Atualizar" (Ctrl+Enter): imports the named file; a second activation while one import
    // runs is ignored, and so is a name that is no file.
    void LinkList1Links0Click();
    // " - Sair" (Esc): ends the program; an import that is reading stops at its next pause.
    void LinkList1Links1Click();

    ui::StatusBar StatusBar1{this};
    ui::Label Label1{this, orv::texts::ImportFileLabel, 8, 45};
    ui::Edit EDT_Filename{this, 8, 69, 497, 28};
    ui::SpeedButton SpeedButton1{this, "...", 509, 68, 28, 29};
    ctl::TLinkList LinkList1{this};
    ui::OpenDialog OD;

private:
    void SetStatus(const std::string& text) override;
    void ReadingRow(int32_t row) override;
    void ProcessMessages() override;
    void ShowPendingStatus();

    orv::LocalFileSystem files_;
    std::optional<int32_t> pendingRow_; // read, not shown yet
    orv::ImportJob import_;
};
