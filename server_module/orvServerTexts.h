// The server module's own texts, byte for byte as its callers receive them.
#pragma once

namespace orv::texts {

// Faults caught on a method's thread
inline constexpr char AccessViolationFormat[] = "Access violation at address %08X. %s of address %08X";
inline constexpr char AccessWrite[] = "Write";
inline constexpr char AccessRead[] = "Read";
inline constexpr char DivisionByZero[] = "Division by zero";
inline constexpr char UnknownSystemError[] = "Erro de SO desconhecido";

// Methods and the application server's objects
inline constexpr char MethodImplementationPrefix[] = "Implementação do método ";
inline constexpr char MethodImplementationNotFound[] = " não encontrada";
inline constexpr char NullContextPrefix[] = "Contexto nulo: ";
inline constexpr char InputsContext[] = "entradas";
inline constexpr char FactoryContext[] = "fábrica";
inline constexpr char OutOfMemory[] = "Memória insuficiente";
inline constexpr char DatabasePrefix[] = "Banco de dados ";
inline constexpr char DatabaseWithoutCommand[] = " sem comando";

} // namespace orv::texts
