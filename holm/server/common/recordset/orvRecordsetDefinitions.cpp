/*
 * Builds a record set's per-field setup from its definitions and moves definitions, streams and
 * tags between record sets. SetupFields merges the extra definitions, then makes one Field per
 * definition and files it as stored or computed according to the installed expression compiler.
 * The methods here that swap definitions or streams call SetupFields afterwards, then usually
 * Refresh and DoChange. By default the compiler turns aggregate expressions into stored fields and
 * any other expression into a TCalcEngine evaluated per row.
 */
#include "holm/server/common/recordset/orvRecordsetInternal.h"

#include "holm/server/common/expression/orvCalcEngine.h"

namespace orv {

using namespace recordset_internal;

namespace {

// A computed field: a TCalcEngine reading the other fields of the current row.
class CalcField final : public TorvFieldExpression {
public:
    explicit CalcField(const std::string& expression)
    {
        // The bound reader goes through recordset_, which Evaluate sets before each evaluation, so
        // field names in the expression resolve against the record set doing the evaluating.
        engine_.BindFields([this](std::string_view name) { return recordset_->GetFieldByName(name); });
        engine_.SetExpression(expression);
    }
    bool Stored() const override { return false; }
    Variant Evaluate(TorvRecordset& recordset) override
    {
        recordset_ = &recordset;
        return engine_.Evaluate();
    }

private:
    TCalcEngine engine_;
    TorvRecordset* recordset_ = nullptr;
};

// An aggregate field: its values arrive filled and are stored like plain ones.
class OLAPField final : public TorvFieldExpression {
public:
    explicit OLAPField(TOLAPDef def) : def_(std::move(def)) {}
    bool Stored() const override { return true; }
    // Stored fields are read from the row image, so this result is not used for the field's value.
    Variant Evaluate(TorvRecordset&) override { return Variant(); }
    const TOLAPDef& Definition() const { return def_; }

private:
    TOLAPDef def_;
};

std::unique_ptr<TorvFieldExpression> CompileFieldExpression(TorvRecordset&, const TORVSymbolDef& field)
{
    TOLAPDef def;
    // ParseOLAPDef is tried first: an expression it accepts becomes a stored aggregate field, and
    // anything else goes to the calc engine, which raises on parse errors.
    if (ParseOLAPDef(field.expression, def))
        return std::make_unique<OLAPField>(std::move(def));
    return std::make_unique<CalcField>(field.expression);
}

FieldExpressionCompiler& Compiler()
{
    // One compiler for all record sets, initialised once to the default; a null compiler leaves
    // expression fields without an expression, so they count as computed.
    static FieldExpressionCompiler compiler = CompileFieldExpression;
    return compiler;
}

} // namespace

FieldExpressionCompiler SetFieldExpressionCompiler(FieldExpressionCompiler compiler)
{
    // The previous compiler is returned so that a caller can put it back.
    FieldExpressionCompiler previous = Compiler();
    Compiler() = compiler;
    return previous;
}

// --- Definitions ----------------------------------------------------------------------------

void TorvRecordset::SetupFields()
{
    // An extra definition is added only when no field of that name exists. The modified flag is
    // restored afterwards so that the additions do not turn off DefinitionsFromDictionary.
    if (defs_ && extraDefs_->Count() > 0) {
        const bool modified = defs_->modified;
        for (int32_t i = 0; i < extraDefs_->Count(); ++i) {
            const TORVSymbolDef& extra = extraDefs_->Field(i);
            if (defs_->IndexOf(extra.name) >= 0)
                continue;
            TORVSymbolDef& added = defs_->AddField(extra.name);
            added.AssignAndUpdate(extra, false);
            added.flags |= kSymbolAddedFromStream;
        }
        defs_->modified = modified;
    }
    const int32_t count = defs_ ? defs_->Count() : 0;
    // Field indexes may change, so cached name hits, the row template and the decoded row are all
    // dropped.
    ForgetNameHits();
    fields_.clear();
    stored_.clear();
    computed_.clear();
    templateValid_ = false;
    textRows_ = false;
    staleFields_.clear();
    loaded_ = false;
    // Past 2016 fields the null map would not fit, so the definitions are dropped and the set is
    // left with no fields.
    if (count > kMaxRecordsetFields) {
        defs_.reset();
        nulls_.SetSize(0);
        throw EorvRecordsetError("The " + interfaceName_ + " recordset can not hold " + std::to_string(count) +
                                 " fields (at most " + std::to_string(kMaxRecordsetFields) + ")");
    }
    fields_.resize(static_cast<size_t>(count));
    try {
        for (int32_t i = 0; i < count; ++i) {
            Field& f = fields_[static_cast<size_t>(i)];
            const TORVSymbolDef& def = defs_->Field(i);
            const int8_t decimals = SignedDecimals(def.decimals);
            f.def = &def;
            f.form = ImageFormOf(def.type, def.size, decimals);
            f.width = FixedImageWidth(f.form, def.size);
            f.writer = WriterOfLetter(def.type, def.size, decimals);
            if (!def.expression.empty()) {
                if (Compiler())
                    f.expression = Compiler()(*this, def);
                // For example, an aggregate expression compiles to a stored OLAPField and is
                // listed in stored_. A calc expression, or any expression when no compiler is
                // installed, is listed in computed_.
                f.computed = !f.expression || !f.expression->Stored();
            }
            (f.computed ? computed_ : stored_).push_back(i);
        }
        // Only when this is true does Post reuse the last row's image; with no stored fields
        // all_of also gives true.
        textRows_ = std::all_of(stored_.begin(), stored_.end(), [&](int32_t i) {
            const Field& f = fields_[static_cast<size_t>(i)];
            return f.form == ImageForm::SizedText && !f.expression;
        });
    } catch (...) {
        // An expression that does not compile leaves the set without definitions, never half set up.
        fields_.clear();
        stored_.clear();
        computed_.clear();
        defs_.reset();
        nulls_.SetSize(0);
        throw;
    }
    // Shrinking to zero first clears any old bits, so every field starts not null.
    nulls_.SetSize(0);
    nulls_.SetSize(count);
}

void TorvRecordset::UseDefinitions(std::unique_ptr<TORVSymbolDefs> defs)
{
    ClearRows();
    defs_ = std::move(defs);
    interfaceName_ = defs_ ? defs_->fullName : std::string();
    // Output definitions give selector 0; input definitions, and no definitions at all, give 1.
    selector_ = defs_ && defs_->kind == TORVCustomSymbolDefs::OutputKind ? 0 : 1;
    SetupFields();
    DoChange();
}

void TorvRecordset::UseDefinitionsCopy(const TORVSymbolDefs& defs)
{
    auto copy = std::make_unique<TORVSymbolDefs>();
    copy->Assign(defs);
    UseDefinitions(std::move(copy));
}

void TorvRecordset::KeepForRestore(std::unique_ptr<Stream> data, std::unique_ptr<Stream> index,
                                   std::unique_ptr<TORVSymbolDefs> defs)
{
    savedData_ = std::move(data);
    savedIndex_ = std::move(index);
    savedDefs_ = std::move(defs);
}

void TorvRecordset::RestoreStreams()
{
    if (!savedData_ && !savedIndex_ && !savedDefs_)
        return;
    // A saved stream replaces the current one; where none was saved, the current stream is kept.
    SetStreams(savedData_ ? std::move(savedData_) : std::move(data_),
               savedIndex_ ? std::move(savedIndex_) : std::move(index_));
    if (savedDefs_)
        defs_ = std::move(savedDefs_);
    SetupFields();
    Refresh();
    DoChange();
}

void TorvRecordset::SetErrorState(uint8_t code, std::string text)
{
    errorCode_ = code;
    errorText_ = std::move(text);
}

void TorvRecordset::CopyFrom(TorvRecordset& source, bool shareData)
{
    // A self-copy would clear its own rows by calling ClearRows before it reads them.
    if (&source == this)
        return;
    ClearRows();
    tags_.Assign(source.tags_);
    if (source.defs_) {
        auto copy = std::make_unique<TORVSymbolDefs>();
        copy->Assign(*source.defs_);
        defs_ = std::move(copy);
    } else {
        defs_.reset();
    }
    interfaceName_ = source.interfaceName_;
    selector_ = source.selector_;
    auto index = NewMemoryStream();
    // The index is always copied into a fresh memory stream, so only the row data can be shared.
    CopyStreams(*source.index_, *index, 0);
    std::unique_ptr<Stream> data;
    if (shareData) {
        data = std::make_unique<TorvStream>(source.data_.get(), false);
        readOnly_ = true; // rows appended here would land in the source's stream
    } else {
        data = NewMemoryStream();
        CopyStreams(*source.data_, *data, 0);
    }
    SetStreams(std::move(data), std::move(index));
    SetupFields();
    current_ = -1;
    Refresh();
    // Last: a change handler reads the copy through the new fields, rows included.
    DoChange();
}

void TorvRecordset::TakeOver(TorvRecordset& source)
{
    if (&source == this)
        return;
    // The set's own streams are freed before ownedSource_ is replaced, so streams reading from an
    // owned file go before that file.
    data_.reset();
    index_.reset();
    ownedSource_ = std::move(source.ownedSource_);
    SetStreams(std::move(source.data_), std::move(source.index_));
    readOnly_ = source.readOnly_;
    tags_.Assign(source.tags_);
    defs_ = std::move(source.defs_);
    interfaceName_ = source.interfaceName_;
    selector_ = source.selector_;
    streamFlags_ = source.streamFlags_;

    // The source's definitions were moved out, so SetupFields gives it no fields and fresh memory
    // streams; it stays usable and writable.
    source.readOnly_ = false;
    source.SetStreams(NewMemoryStream(), NewMemoryStream());
    source.tags_.Clear();
    source.interfaceName_.clear();
    source.SetupFields();
    source.current_ = -1;
    source.appending_ = false;
    source.modified_ = false;
    source.Refresh();

    appending_ = false;
    modified_ = false;
    SetupFields();
    DoChange();
    current_ = -1;
    Refresh();
}

} // namespace orv
