// The import of a bank's file: the data file is read through the layout into rows of
// RALVENTO.TXT_BANCO.TXT_BANCO, then every row is sent as one FIXUPDATES command. The window only
// wires it: status bar, message loop, remote commands, files and the record set come in through
// the small interfaces below, so the flow runs in tests with fakes.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvVariant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class IStatusSink {
public:
    virtual ~IStatusSink() = default;
    virtual void SetStatus(const std::string& text) = 0;
    // Row n of the file has been read; ReadingRowText(n) is what the operator is to see. It comes
    // for every row, so a sink may keep only the newest for its next pause.
    virtual void ReadingRow(int32_t row) = 0;
};

// "Importando Registro nº. " and n with the thousands separator.
std::string ReadingRowText(int32_t row);

class IMessagePump {
public:
    virtual ~IMessagePump() = default;
    // Serves the window's pending messages (repaint, input) and returns.
    virtual void ProcessMessages() = 0;
};

class ICommandRunner {
public:
    virtual ~ICommandRunner() = default;
    // Runs a remote command with named parameters; failures raise.
    virtual void RunCommand(const std::string& command, const std::vector<std::string>& names,
                            const std::vector<Variant>& values) = 0;
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    // An existing file, not a folder.
    virtual bool FileExists(const std::string& name) = 0;
    // Opened for reading, others may read too; failure raises.
    virtual std::unique_ptr<Stream> OpenRead(const std::string& name) = 0;
};

// The rows the import collects: the record set's edit buffer, append and post as the import uses
// them. Posting keeps the buffer's values; Append starts from an empty buffer.
class IImportRows {
public:
    virtual ~IImportRows() = default;
    virtual void Append() = 0;
    // An unknown field raises the record set's message.
    virtual void SetField(std::string_view name, std::string_view value) = 0;
    virtual void Post() = 0;
    // Drops a pending append without posting it.
    virtual void CancelAppend() = 0;
    virtual int32_t RecordCount() = 0;
    virtual int32_t RecNo() = 0;
    virtual void First() = 0;
    virtual bool Eof() = 0;
    virtual void Next() = 0;
    // The field as text; a null field gives "".
    virtual std::string GetField(std::string_view name) = 0;
};

// Makes the empty rows of RALVENTO.TXT_BANCO.TXT_BANCO (their definitions come from the dictionary).
using ImportRowsFactory = std::function<std::unique_ptr<IImportRows>()>;

// Rows in a record set of RALVENTO.TXT_BANCO.TXT_BANCO (definitions from the RALVENTO dictionary).
std::unique_ptr<IImportRows> MakeRecordsetRows();

// Files on the local disk.
class LocalFileSystem : public IFileSystem {
public:
    bool FileExists(const std::string& name) override;
    std::unique_ptr<Stream> OpenRead(const std::string& name) override;
};

// HEADER.fla in the program's folder: the layout is always the one beside the program.
std::string ProgramLayoutFileName();

extern const char kImportInterfaceName[]; // "RALVENTO.TXT_BANCO.TXT_BANCO"
extern const char kImportCommandName[];   // "RALVENTO.PROCESSAMENTOS.FIXUPDATES"

class ImportJob {
public:
    // Messages are served at most this often while reading, so a large file does not spend its
    // time in the window's message loop.
    static constexpr int64_t kPumpIntervalMs = 20;

    ImportJob(IStatusSink& status, IMessagePump& pump, ICommandRunner& runner, IFileSystem& files,
              ImportRowsFactory makeRows, std::string layoutFileName);

    // Imports the file (name trimmed). Returns false, having done nothing at all, for a blank
    // name, a name that is no existing file, or while an import runs (a second activation from
    // the message loop). Failures raise after everything was freed; rows already sent stay sent.
    bool Run(std::string_view fileName);

    // Asked from the message loop (the window closes): the import stops at its next pump, frees
    // its objects and sends nothing.
    void RequestStop() { stopRequested_ = true; }
    bool Busy() const { return busy_; }

    // Reads data through the layout into rows: the reading stage of Run.
    void ReadRows(Stream& layout, Stream& data, IImportRows& rows);

private:
    template <class Rows> void ReadInto(Stream& layout, Stream& data, Rows& rows);
    void SendRows(IImportRows& rows);
    // The clock is asked every few events only, reading it costs more than an event: every 16
    // at first, and fewer while that is well under a millisecond.
    void Pump()
    {
        if (++eventsSinceClock_ >= clockStride_)
            PumpByTime();
    }
    void PumpByTime();

    IStatusSink& status_;
    IMessagePump& pump_;
    ICommandRunner& runner_;
    IFileSystem& files_;
    ImportRowsFactory makeRows_;
    std::string layoutFileName_;
    bool busy_ = false;
    bool stopRequested_ = false;
    static constexpr uint32_t kMinClockStride = 16;
    static constexpr uint32_t kMaxClockStride = 256;
    int64_t lastPump_ = 0;
    int64_t lastClock_ = 0;
    uint32_t eventsSinceClock_ = 0;
    uint32_t clockStride_ = kMinClockStride;
};

// A count as the status bar shows it: thousands separators, no decimals.
std::string FormatCount(int64_t n);

} // namespace orv
