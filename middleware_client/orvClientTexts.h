// The client runtime's own texts, byte for byte as the system shows them (typos included).
#pragma once

#include "holm/server/common/orvPackTexts.h"

namespace orv::texts {

// Connection library
inline constexpr char CouldNotConnect[] = "Não foi possível contectar a ";
inline constexpr char CouldNotLoadConnLibrary[] = "Could not load orvconn.dll";

// Locator and UDP
inline constexpr char ServerForService[] = "Servidor para serviço ";
inline constexpr char NotFound[] = " não encontrado";
inline constexpr char LocatorsPrefix[] = "Os servidores de localização \"";
inline constexpr char LocatorsSuffix[] = "\" não estão respondendo.";
inline constexpr char CannotConvertAddressPrefix[] = "Não foi possível converter o endereço IP ";
inline constexpr char CannotConvertAddressSuffix[] = " para sua representação numérica";
inline constexpr char ErrorReadingSocket[] = "Error reading from socket";
inline constexpr char WinsockNotResponding[] = "Winsock is not responding.\"";

} // namespace orv::texts
