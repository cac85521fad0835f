/*
 * Wraps the application server's CallContext and command references behind the portable
 * ServerInputs, ServerCommandFactory and ServerCommand. Each adapter method calls its interface
 * slot and then asks the same object's LastError, raising a recorded failure as EorvServerError.
 * Out texts are taken through TakeOutText before that check, so the shared block is freed even
 * when the check throws. The inputs and factory adapters add a reference at construction and
 * release it at destruction; the command adapter instead owns the one reference the factory slot
 * handed out.
 */
#include "server_module/orvServerCom.h"

#include "server_module/orvServerTexts.h"
#include "server_module/orvmemorym_intf.h"

namespace orv {
namespace {

// A nonzero LastError means the preceding slot failed and its text becomes the exception. The text
// is taken out on both paths, so no shared block is left behind; a null pointer reads as an empty
// text.
template <typename Intf> void RaiseLastError(Intf* object)
{
    char* text = nullptr;
    if (object->LastError(&text) != 0)
        throw EorvServerError(TakeOutText(SharedMemoryManager(), text));
    TakeOutText(SharedMemoryManager(), text);
}

template <typename Intf> Intf* Require(Intf* object, const char* what)
{
    if (!object)
        throw EorvServerError(std::string(texts::NullContextPrefix) + what);
    return object;
}

IorvCallContext* TakeContext(IUnknown* context)
{
    // The incoming IUnknown is used as an IorvCallContext, since both CallContext roles share that
    // layout. The AddRef here is matched by the Release in each adapter's destructor, and null
    // stays null until Require rejects it at first use.
    auto* ctx = static_cast<IorvCallContext*>(context);
    if (ctx)
        ctx->AddRef();
    return ctx;
}

// A Variant holding the text as a BSTR; freed when it leaves scope.
class TextVariant {
public:
    explicit TextVariant(const std::string& text)
    {
        VariantInit(&value_);
        // The first conversion only measures the wide length. SysAllocStringLen with a null source
        // allocates that many characters, and the second conversion fills them. An empty text
        // gives a length of 0 and an empty BSTR.
        const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        value_.vt = VT_BSTR;
        value_.bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(wide));
        if (!value_.bstrVal)
            throw EorvServerError(texts::OutOfMemory);
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), value_.bstrVal, wide);
    }
    ~TextVariant() { VariantClear(&value_); }
    TextVariant(const TextVariant&) = delete;
    TextVariant& operator=(const TextVariant&) = delete;
    const VARIANT* get() const { return &value_; }

private:
    VARIANT value_;
};

} // namespace

ComServerInputs::ComServerInputs(IUnknown* context) : context_(TakeContext(context)) {}
ComServerInputs::~ComServerInputs()
{
    if (context_)
        context_->Release();
}

std::string ComServerInputs::Text(const std::string& name)
{
    char* out = nullptr;
    Require(context_, texts::InputsContext)->ValueText(name.c_str(), &out);
    // The value is taken before RaiseLastError, so the block is freed even if the server recorded
    // a failure.
    std::string value = TakeOutText(SharedMemoryManager(), out);
    RaiseLastError(context_);
    return value;
}

ComCommandFactory::ComCommandFactory(IUnknown* context) : context_(TakeContext(context)) {}
ComCommandFactory::~ComCommandFactory()
{
    if (context_)
        context_->Release();
}

std::unique_ptr<ServerCommand> ComCommandFactory::NewCommand(const std::string& database)
{
    IorvCommand* command = nullptr;
    Require(context_, texts::FactoryContext)->NewCommand(database.c_str(), &command);
    // The reference is wrapped before any check so that a throw from RaiseLastError or the null
    // test below still releases it.
    auto wrapped = std::make_unique<ComServerCommand>(command);
    RaiseLastError(context_);
    if (!command)
        throw EorvServerError(texts::DatabasePrefix + database + texts::DatabaseWithoutCommand);
    return wrapped;
}

ComServerCommand::ComServerCommand(IorvCommand* command) : command_(command) {}
ComServerCommand::~ComServerCommand()
{
    if (command_)
        command_->Release();
}

void ComServerCommand::SetParam(const std::string& name, const std::string& value)
{
    // The BSTR is cleared when this scope ends, whether SetParam succeeds or RaiseLastError
    // throws.
    TextVariant variant(value);
    command_->SetParam(name.c_str(), variant.get());
    RaiseLastError(command_);
}

void ComServerCommand::Execute(const std::string& statement)
{
    command_->Execute(statement.c_str());
    RaiseLastError(command_);
}

void ComServerCommand::First()
{
    command_->First();
    RaiseLastError(command_);
}

bool ComServerCommand::Eof()
{
    const bool eof = command_->Eof() != 0;
    RaiseLastError(command_);
    return eof;
}

void ComServerCommand::Next()
{
    command_->Next();
    RaiseLastError(command_);
}

std::string ComServerCommand::Field(const std::string& name)
{
    char* out = nullptr;
    command_->FieldText(name.c_str(), &out);
    std::string value = TakeOutText(SharedMemoryManager(), out);
    RaiseLastError(command_);
    return value;
}

} // namespace orv
