// FIXUPDATES: relates to a bank every client whose billing address lies in a postal-code range,
// optionally deleting the bank's relations first.
#pragma once

#include "server_module/orvServerData.h"

#include <string>

namespace orv {

// The name the module registers it under.
extern const char* const kFixUpdatesMethodName;

// The statements exactly as the application server receives them (its own dialect).
extern const char* const kFixUpdatesDeleteSql;
extern const char* const kFixUpdatesSelectSql;
extern const char* const kFixUpdatesRelateSql;

// The text as one SQL string literal: enclosed in single quotes, inner quotes doubled.
std::string QuotedSqlLiteral(const std::string& text);

// Inputs COD_BANCO, START_CEP, END_CEP, CLEAR; works on the database "tamarinds". Nothing is
// caught: a failing statement ends the method with the statement's message.
void FixUpdates(ServerInputs& inputs, ServerCommandFactory& factory);

} // namespace orv
