// The client runtime's own texts, byte for byte as the system shows them (typos included).
#pragma once

#include "holm/server/common/pack/orvPackTexts.h"

namespace orv::texts {

// Connection library
inline constexpr char CouldNotConnect[] = "Não foi possível contectar a ";
// Shown by ConnLibraryMissing, or passed to the installed sink, just before the program ends with
// exit code 1.
inline constexpr char CouldNotLoadConnLibrary[] = "Could not load orvconn.dll";

// Locator and UDP
inline constexpr char ServerForService[] = "Servidor para serviço ";
inline constexpr char NotFound[] = " não encontrado";
// The prefix ends with an opening quote and the suffix begins with a closing one, so text placed
// between them appears quoted.
inline constexpr char LocatorsPrefix[] = "Os servidores de localização \"";
inline constexpr char LocatorsSuffix[] = "\" não estão respondendo.";
// The address goes between prefix and suffix; the spaces at their joining ends set it apart from
// the words.
inline constexpr char CannotConvertAddressPrefix[] = "Não foi possível converter o endereço IP ";
inline constexpr char CannotConvertAddressSuffix[] = " para sua representação numérica";
inline constexpr char ErrorReadingSocket[] = "Error reading from socket";
inline constexpr char WinsockNotResponding[] = "Winsock is not responding.\"";

// Remote execution, file download and the asynchronous worker
inline constexpr char ParameterMismatch[] = "Parameter list and names don't match";
inline constexpr char StillRunning[] = "Comando ainda em processamento, aguarde.";
// The two adjacent literals are joined into one text with nothing added between them.
inline constexpr char ReplyTimeout[] =
    "Tempo limite alcançado ao aguardando sua requisição.O servidor pode estar muito carregado."
    "Aguarde e tente novamente.Se o problema persisir contate o Administrador do Sistema";
inline constexpr char RemoteErrorPrefix[] = "Remote Error:";
inline constexpr char ReadingNetError[] = "**ERROR** Reading from the net at ExecCommand";
inline constexpr char ObjectLibraryMissing[] = "Biblioteca QUILMO.DLL não pôde ser carregada";
inline constexpr char FileNotFoundPrefix[] = "Arquivo ";
inline constexpr char FileNotFoundMiddle[] = " não encontrado no servidor ";
inline constexpr char ReceivingPrefix[] = "Recebendo ";
inline constexpr char ReceivingMiddle[] = " do servidor ";
// Thrown by TorvExecuteThread::QueueTask when none of its 101 slots is free.
inline constexpr char NoAsyncSlot[] = "Não existe mais espaço para processamento assíncrono";
inline constexpr char NoInProcessReply[] = "The current server gave no reply";
// Shown by GuardUnitEnd when a unit-end step throws.
inline constexpr char UnitEndError[] = "Erro desinicializando executor de transaçoes";

} // namespace orv::texts
