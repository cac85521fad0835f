/*
 * Wraps the ODBC calls of one connection so that every failure raises with the driver's first
 * diagnostic message. A statement is prepared, its parameters are bound as text, and then it is
 * executed and fully read into memory before its handle is freed. On SQLite the connection stays
 * in auto-commit mode: Execute sends the stored BEGIN before the first statement, and
 * EndTransaction sends COMMIT or ROLLBACK. Other drivers run with auto-commit off and end their
 * work through SQLEndTran. Close rolls back and frees the handles, and a second call does nothing
 * because the handles are then null.
 */
#include "outside/appserver/orvOdbc.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <windows.h>
#include <sql.h>
#include <sqlext.h>

namespace orv {
namespace {

std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle, const char* fallback)
{
    SQLCHAR state[6] = {};
    SQLCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (handle && SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message - 1, &length)))
        return reinterpret_cast<const char*>(message);
    return fallback;
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what)
{
    // SQL_NO_DATA counts as success, which lets a statement that touched no rows run without
    // raising.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        throw Exception(Diagnostic(type, handle, what));
}

// A statement handle freed on every way out.
class Statement {
public:
    explicit Statement(SQLHDBC dbc)
    {
        orv::Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle_), SQL_HANDLE_DBC, dbc, "Falha ao criar a instrução");
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const { return handle_; }
    void Check(SQLRETURN rc, const char* what) const { orv::Check(rc, SQL_HANDLE_STMT, handle_, what); }

private:
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

SqlValue ReadColumn(const Statement& st, SQLUSMALLINT column)
{
    std::string value;
    char chunk[4096];
    for (;;) {
        SQLLEN indicator = 0;
        // A text that does not fit comes back in pieces with SQL_SUCCESS_WITH_INFO, and each piece
        // ends with a terminating zero.
        const SQLRETURN rc = SQLGetData(st.get(), column, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA)
            break;
        st.Check(rc, "Falha ao ler a coluna");
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        // For a value of 5000 bytes, the first read reports 5000, which is too large, so 4095
        // bytes are kept; the second read reports 905 and returns SQL_SUCCESS, which brings the
        // total to 5000.
        const size_t got = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk)
                               ? sizeof chunk - 1
                               : static_cast<size_t>(indicator);
        value.append(chunk, got);
        if (rc == SQL_SUCCESS)
            break;
    }
    return value;
}

} // namespace

OdbcConnection::OdbcConnection(const std::string& connectionString)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw Exception("ODBC indisponível");
    env_ = env;
    // The ODBC version must be set on the environment before a connection handle can be allocated
    // from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "ODBC indisponível");
    dbc_ = dbc;
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc =
        SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())), SQL_NTS,
                         out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        // The message is read before the handle that carries it is freed; the destructor will not
        // run after the constructor throws, so the handles are freed here.
        const std::string message = Diagnostic(SQL_HANDLE_DBC, dbc, "Falha ao conectar ao banco de dados");
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        dbc_ = env_ = nullptr;
        throw Exception(message);
    }
    try {
        char dbms[64] = {};
        SQLSMALLINT dbmsLength = 0;
        if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength)) &&
            std::string(dbms) == "SQLite") {
            // Foreign keys are checked only when asked, per connection and outside a transaction.
            Run({"PRAGMA foreign_keys = ON", {}});
            // The driver would open its transactions deferred: they are opened here instead, the
            // driver staying in auto-commit mode outside them.
            begin_ = "BEGIN IMMEDIATE";
            // The return skips the auto-commit switch below, so SQLite stays in auto-commit mode
            // between the transactions opened by begin_.
            return;
        }
        Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                SQL_IS_UINTEGER),
              SQL_HANDLE_DBC, dbc, "Falha ao abrir a transação");
    } catch (...) {
        // The destructor will not run after the constructor throws, so Close frees the handles
        // that are already open.
        Close();
        throw;
    }
}

OdbcConnection::~OdbcConnection() { Close(); }

void OdbcConnection::Close()
{
    if (dbc_) {
        if (open_) {
            try {
                Run({"ROLLBACK", {}});
            } catch (const std::exception&) {
                // Disconnecting ends it as well.
            }
        }
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_)
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    dbc_ = env_ = nullptr;
}

OdbcResult OdbcConnection::Execute(const SqlStatement& statement)
{
    // BEGIN is sent only before the first statement of a transaction, and open_ is set only once
    // that BEGIN has succeeded.
    if (!begin_.empty() && !open_) {
        Run({begin_, {}});
        open_ = true;
    }
    return Run(statement);
}

OdbcResult OdbcConnection::Run(const SqlStatement& statement)
{
    Statement st(dbc_);
    st.Check(SQLPrepare(st.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement.sql.c_str())), SQL_NTS),
             "Falha ao preparar a instrução");
    // The indicators are sized once before any binding, so their addresses stay valid until
    // SQLExecute reads them.
    std::vector<SQLLEN> indicators(statement.binds.size());
    for (size_t i = 0; i < statement.binds.size(); ++i) {
        const SqlValue& value = statement.binds[i];
        indicators[i] = value ? static_cast<SQLLEN>(value->size()) : SQL_NULL_DATA;
        // An empty or null value still declares a column size of 1.
        const SQLULEN size = value && !value->empty() ? value->size() : 1;
        st.Check(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                  size, 0, value ? const_cast<char*>(value->c_str()) : nullptr,
                                  static_cast<SQLLEN>(size), &indicators[i]),
                 "Falha ao passar parâmetro");
    }
    st.Check(SQLExecute(st.get()), "Falha ao executar a instrução");

    OdbcResult result;
    SQLSMALLINT columns = 0;
    st.Check(SQLNumResultCols(st.get(), &columns), "Falha ao ler o resultado");
    // Only the column labels are kept; the type and size reported by the driver are discarded.
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        st.Check(SQLDescribeCol(st.get(), c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
                 "Falha ao ler o resultado");
        result.columns.emplace_back(reinterpret_cast<const char*>(name));
    }
    // A statement that returns no result set has zero columns and is never fetched.
    while (columns > 0) {
        const SQLRETURN rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA)
            break;
        st.Check(rc, "Falha ao ler o resultado");
        auto& row = result.rows.emplace_back();
        // Columns are read in ascending order, which is the order that SQLGetData accepts.
        for (SQLUSMALLINT c = 1; c <= columns; ++c)
            row.push_back(ReadColumn(st, c));
    }
    return result;
}

void OdbcConnection::EndTransaction(bool commit)
{
    if (!begin_.empty()) {
        // If COMMIT raises, open_ stays set, so Close will still roll the transaction back.
        if (open_)
            Run({commit ? "COMMIT" : "ROLLBACK", {}});
        open_ = false;
        return;
    }
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_,
          commit ? "Falha ao confirmar a transação" : "Falha ao desfazer a transação");
}

bool OdbcConnection::Dead()
{
    // A driver that cannot tell is taken at its word that the link is up.
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)))
        return false;
    return dead == SQL_CD_TRUE;
}

void OdbcConnection::Commit() { EndTransaction(true); }
void OdbcConnection::Rollback() { EndTransaction(false); }

std::string OdbcConnection::ProcedureBody(const std::string& name)
{
    if (const auto it = procedures_.find(name); it != procedures_.end())
        return it->second;
    // The query goes through Execute, so on SQLite it opens the call's transaction if none is open
    // yet.
    const OdbcResult found = Execute({"SELECT corpo FROM orv_procedures WHERE nome = ?", {name}});
    if (found.rows.empty() || !found.rows[0][0])
        throw Exception("Procedimento " + name + " não encontrado");
    // A missing row and a null body are both reported as not found.
    return procedures_[name] = *found.rows[0][0];
}

} // namespace orv
