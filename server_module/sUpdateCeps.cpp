/*
 * Implements the FIXUPDATES server method on the database "tamarinds". It can first delete a
 * bank's client relations. It then selects every client whose billing address has a postal code in
 * the given range, paired with that bank's id. Each such client is related to the bank with the
 * relate statement. The delete runs before the select, so the relations written afterwards are not
 * removed by it.
 */
#include "server_module/sUpdateCeps.h"

namespace orv {

const char* const kFixUpdatesMethodName = "PROCESSAMENTOS.FIXUPDATES";

const char* const kFixUpdatesDeleteSql = "Delete from clientes_bancos cb where cb.banco= (select sb.banco from bancos "
                                         "sb where sb.cod_banco=#Replace(:banco))";

// One line; the blank runs after the ANDs are part of the text.
const char* const kFixUpdatesSelectSql =
    R"(SELECT C.CLIENTE, (SELECT B.BANCO FROM BANCOS B WHERE B.COD_BANCO = :COD_BANCO) AS BANCO FROM enderecos_cadastro EC INNER JOIN (SELECT GERADOR, CLIENTE FROM CLIENTES ORDER BY 1) AS C ON C.gerador = EC.gerador WHERE EC.endereco_cobranca = "T" AND       EC.cep IS NOT NULL AND       EC.cep  between :START_CEP AND :END_CEP ORDER BY 1)";

const char* const kFixUpdatesRelateSql = "#call TAMARINDS.CLIENTES_BANCOS.RELACIONA(CLIENTE=:CLIENTE, BANCO=:BANCO)";

// Copies each character and doubles every single quote, so O'Neil becomes 'O''Neil' and an empty
// text becomes ''. Every other character passes unchanged.
std::string QuotedSqlLiteral(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

// Three commands are opened up front even when no delete runs. Nothing is caught, so a failure in
// any step stops every later one.
void FixUpdates(ServerInputs& inputs, ServerCommandFactory& factory)
{
    auto selection = factory.NewCommand("tamarinds");
    auto relation = factory.NewCommand("tamarinds");
    auto deletion = factory.NewCommand("tamarinds");

    // Only the exact text -1 starts the delete. The bank code goes in already quoted, because the
    // delete statement takes it through #Replace rather than as a plain parameter.
    if (inputs.Text("CLEAR") == "-1") {
        deletion->SetParam("BANCO", QuotedSqlLiteral(inputs.Text("COD_BANCO")));
        deletion->Execute(kFixUpdatesDeleteSql);
    }

    // The inputs are passed as text under their own names, which are the select's parameter names.
    for (const char* name : {"START_CEP", "END_CEP", "COD_BANCO"})
        selection->SetParam(name, inputs.Text(name));
    selection->Execute(kFixUpdatesSelectSql);

    // Client and bank are bound afresh from the current row before each run of the relate
    // statement. An empty selection relates nothing.
    for (selection->First(); !selection->Eof(); selection->Next()) {
        relation->SetParam("CLIENTE", selection->Field("CLIENTE"));
        relation->SetParam("BANCO", selection->Field("BANCO"));
        relation->Execute(kFixUpdatesRelateSql);
    }
}

} // namespace orv
