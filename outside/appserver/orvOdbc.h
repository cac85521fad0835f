// One ODBC connection of the stand-in server, in manual-commit mode, running translated
// statements with every parameter bound as text and the whole result buffered. On SQLite, which
// locks the whole database, a transaction takes the write lock with its first statement: the
// server cannot tell ahead whether a call will write, and two calls that both began as readers
// and then want to write wait for each other until one fails with "database is locked". Taken at
// once, the lock makes a second call wait for the first one's end and then run.
// Under Wine odbc32 bridges to the host's unixODBC; only the plain (non-A) entries work there.
#pragma once

#include "outside/appserver/orvSqlDialect.h"

#include <map>
#include <string>
#include <vector>

namespace orv {

struct OdbcResult {
    std::vector<std::string> columns; // labels as the driver gives them
    std::vector<std::vector<SqlValue>> rows;
};

class OdbcConnection {
public:
    // Connects without prompting; raises orv::Exception with the driver's message.
    explicit OdbcConnection(const std::string& connectionString);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    OdbcResult Execute(const SqlStatement& statement);
    void Commit();
    void Rollback();
    // The body of a catalogue procedure (table orv_procedures), cached per connection.
    std::string ProcedureBody(const std::string& name);
    void ForgetProcedures() { procedures_.clear(); }
    // The driver knows the link is gone (it failed or the server closed it).
    bool Dead();

private:
    void* env_ = nullptr;
    void* dbc_ = nullptr;
    std::map<std::string, std::string> procedures_;
    // What opens a transaction (empty: the driver opens one with the first statement) and
    // whether one is open.
    std::string begin_;
    bool open_ = false;
    OdbcResult Run(const SqlStatement& statement);
    void EndTransaction(bool commit);
    void Close(); // rolls back what is open
};

} // namespace orv
