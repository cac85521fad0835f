// Texts of the package protocol, byte for byte as the system shows them (typos included).
#pragma once

namespace orv::texts {

// The adjacent literals join with no space between them, so one sentence runs straight into the
// next. The wording must stay exactly as shown.
inline constexpr char NoConnection[] =
    "Sem conexão com o servidor.O sistema pode estar desconfigurado ou o servidor inacessível."
    "Aguarde e tente novamente.Se o problema persisir contate o Administrador do Sistema";
// Joined the same way. Being inline constexpr, every unit that includes the header shares one
// array.
inline constexpr char ReceiveTimeout[] =
    "Erro recebendo dados do servidor.A rede pode estar temporariamente lenta ou danificada."
    "Se o problema persisir contate o Administrador de Rede";
inline constexpr char InconsistentPackage[] = "Inconsistent package communication";
inline constexpr char NotConfirmed[] = "Could not send data package (other peer did not confirm)";
// The class and method names inside these texts are part of the exact wording, so they stay as
// written wherever the text is raised.
inline constexpr char WriterCannotRead[] = "Cant read from this stream (TorvPackageWriter.Read)";
inline constexpr char ReaderCannotWrite[] = "Can't write to this stream (TorvPackageWriter.Read)";
inline constexpr char WriterNeedsRecordset[] = "Recordset needed at TorvPackageWriter.WriteCommandAsRecordset";
inline constexpr char ReaderNeedsRecordset[] = "Recordset needed at TorvPackageReader.ReadCommandAsRecordset";

} // namespace orv::texts
