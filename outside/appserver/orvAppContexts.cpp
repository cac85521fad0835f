/*
 * Implements the call contexts and the command object that the server hands to library code.
 * InputContext answers named input values. FactoryContext gives out OdbcCommand objects that share
 * one pooled connection per database until Finish commits or rolls back and returns them.
 * OdbcCommand translates and runs SQL, expanding procedure calls, then serves the rows one at a
 * time. Interface methods run their work inside Guard and hand out text through the manager from
 * AppMemoryManager.
 */
#include "outside/appserver/orvAppContexts.h"

#include "holm/server/common/runtime/orvSysUtils.h"

namespace orv {
namespace {

// Every out parameter of the interfaces is required.
template <typename T> T& Out(T* out)
{
    if (!out)
        throw Exception("Parâmetro de saída nulo");
    return *out;
}

constexpr int kMaxProcedureDepth = 8;

// Empty and null variants become a missing value. Anything else is converted to a BSTR and then to
// the ANSI code page; the first conversion call only sizes the result.
SqlValue VariantText(const VARIANT* value)
{
    if (!value || value->vt == VT_EMPTY || value->vt == VT_NULL)
        return std::nullopt;
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, const_cast<VARIANT*>(value), 0, VT_BSTR)))
        throw Exception("Valor de parâmetro inválido");
    const int wide = static_cast<int>(SysStringLen(text.bstrVal));
    const int size = WideCharToMultiByte(CP_ACP, 0, text.bstrVal, wide, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.bstrVal, wide, result.data(), size, nullptr, nullptr);
    VariantClear(&text);
    return result;
}

bool SameName(const std::string& a, const char* b) { return AnsiSameText(a, b ? b : ""); }

} // namespace

const TorvMemoryManager& AppMemoryManager()
{
    // Fetched once on first use; later calls return the same record.
    static const TorvMemoryManager manager = [] {
        TorvMemoryManager record{};
        DllGetMemoryManager(&record);
        return record;
    }();
    return manager;
}

std::string InputValue::AsText() const
{
    switch (kind) {
    case Kind::Text: return text;
    // Booleans read as "-1" for true and "0" for false; any other kind gives empty text.
    case Kind::Boolean: return flag ? "-1" : "0";
    default: return {};
    }
}

void ORV_REGISTER AppCallContext::NewCommand(const char*, IorvCommand** out)
{
    // The out pointer is cleared first, so whatever Unsupported does, no stale value is left in
    // it.
    if (out)
        *out = nullptr;
    Unsupported();
}

void ORV_REGISTER AppCallContext::ValueText(const char*, char** out)
{
    if (out)
        *out = nullptr;
    Unsupported();
}

InputContext::InputContext(InputValues values) : values_(std::move(values)) {}

void ORV_REGISTER InputContext::ValueText(const char* name, char** out)
{
    Guard([&] {
        Out(out) = nullptr;
        // Names match case-insensitively and the first match wins; a null name is compared as
        // empty.
        for (const auto& [key, value] : values_)
            if (SameName(key, name)) {
                *out = NewOutText(AppMemoryManager(), value.AsText());
                return;
            }
        throw Exception(std::string("Parâmetro ") + (name ? name : "") + " não encontrado");
    });
}

FactoryContext::FactoryContext(const std::map<std::string, std::string>& databases, OdbcPool& pool)
    : databases_(databases), pool_(pool)
{
}

void ORV_REGISTER FactoryContext::NewCommand(const char* database, IorvCommand** out)
{
    Guard([&] {
        Out(out) = nullptr;
        const std::string name = AnsiUpperCase(database ? database : "");
        // operator[] inserts an empty slot on first use; for an unconfigured database it is erased
        // again, so no empty connection stays in open_.
        auto& connection = open_[name];
        if (!connection) {
            const auto it = databases_.find(name);
            if (it == databases_.end()) {
                open_.erase(name);
                throw Exception("Banco de dados " + std::string(database ? database : "") + " não configurado");
            }
            connection = pool_.Take(it->second);
        }
        *out = new OdbcCommand(connection);
    });
}

void FactoryContext::Finish(bool commit)
{
    // The map is moved out first, so open_ is empty even if a commit or rollback throws part way
    // through.
    auto open = std::move(open_);
    open_.clear();
    for (auto& [name, connection] : open) {
        commit ? connection->Commit() : connection->Rollback();
        // Each connection goes back to the pool under its connection string; the name is always in
        // databases_ because only configured names stay in open_.
        pool_.Give(databases_.at(name), std::move(connection));
    }
}

OdbcCommand::OdbcCommand(std::shared_ptr<OdbcConnection> connection) : connection_(std::move(connection)) {}

const SqlValue& OdbcCommand::Current(int32_t column) const
{
    // Reading past the last row or outside the columns throws rather than indexing.
    if (row_ >= result_.rows.size())
        throw Exception("Fim dos registros");
    if (column < 0 || static_cast<size_t>(column) >= result_.columns.size())
        throw Exception("Campo " + std::to_string(column) + " inexistente");
    return result_.rows[row_][static_cast<size_t>(column)];
}

int32_t ORV_REGISTER OdbcCommand::FieldIndex(const char* name)
{
    for (size_t i = 0; i < result_.columns.size(); ++i)
        if (SameName(result_.columns[i], name))
            return static_cast<int32_t>(i);
    return -1;
}

void ORV_REGISTER OdbcCommand::FieldByIndex(int32_t index, VARIANT* out)
{
    Guard([&] {
        VariantInit(&Out(out));
        const SqlValue& value = Current(index);
        // A NULL field becomes VT_NULL; any other text becomes a BSTR of exactly the converted
        // length.
        if (!value) {
            out->vt = VT_NULL;
            return;
        }
        const int wide = MultiByteToWideChar(CP_ACP, 0, value->data(), static_cast<int>(value->size()), nullptr, 0);
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(wide));
        MultiByteToWideChar(CP_ACP, 0, value->data(), static_cast<int>(value->size()), out->bstrVal, wide);
    });
}

void ORV_REGISTER OdbcCommand::FieldText(const char* name, char** out)
{
    Guard([&] {
        Out(out) = nullptr;
        const int32_t index = FieldIndex(name);
        if (index < 0)
            throw Exception(std::string("Campo ") + (name ? name : "") + " não encontrado");
        // A NULL field is handed out as empty text.
        const SqlValue& value = Current(index);
        *out = NewOutText(AppMemoryManager(), value ? *value : std::string());
    });
}

void ORV_REGISTER OdbcCommand::First() { row_ = 0; }
int32_t ORV_REGISTER OdbcCommand::Eof() { return row_ >= result_.rows.size() ? 1 : 0; }
void ORV_REGISTER OdbcCommand::Next()
{
    if (row_ < result_.rows.size())
        ++row_;
}

void ORV_REGISTER OdbcCommand::SetParam(const char* name, const VARIANT* value)
{
    // Parameters persist across Execute calls until the same key is set again.
    Guard([&] { params_[SqlParamKey(name ? name : "")] = VariantText(value); });
}

void ORV_REGISTER OdbcCommand::Execute(const char* statement)
{
    Guard([&] {
        // Result and cursor are reset first, so a failed execute leaves no earlier rows.
        result_ = {};
        row_ = 0;
        SqlTranslation translated = TranslateSql(statement ? statement : "", params_);
        // While the translation is a procedure call, it is replaced by that procedure's body,
        // translated with the call's arguments as parameters. Eight expansions are allowed and a
        // ninth throws, which stops procedures that keep calling each other.
        for (int depth = 0; auto* call = std::get_if<SqlProcedureCall>(&translated); ++depth) {
            if (depth == kMaxProcedureDepth)
                throw Exception("Procedimento " + call->name + ": chamadas aninhadas demais");
            SqlParams formals(call->arguments.begin(), call->arguments.end());
            translated = TranslateSql(connection_->ProcedureBody(call->name), formals);
        }
        try {
            result_ = connection_->Execute(std::get<SqlStatement>(translated));
        } catch (const std::exception& e) {
            // Like a real server: a line saying where it failed, then the database's own message,
            // which is the line the client shows.
            throw Exception(std::string("Erro executando instrução no banco de dados\r\n") + e.what());
        }
    });
}

} // namespace orv
