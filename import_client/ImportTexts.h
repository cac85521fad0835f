// The import's own texts, byte for byte as the window shows them.
#pragma once

namespace orv::texts {

// The window
inline constexpr char ImportFormCaption[] = "Atualização de  Preferências de CNAB - ZOV";
inline constexpr char ImportFileLabel[] = "Arquivo de Atualização";
inline constexpr char ImportLink[] = " - Atualizar";
inline constexpr char ExitLink[] = " - Sair";

// The status bar: a row read, a row sent, the end
inline constexpr char ReadingRow[] = "Importando Registro nº. ";
// SendRows follows this with FormatCount of the row's RecNo.
inline constexpr char ApplyingRow[] = "Aplicando Registro: ";
// Run shows this alone when the rows have been sent.
inline constexpr char ImportDone[] = "Operação concluída";
// Run puts FormatCount of the record count between this and ImportDoneRowsSuffix.
inline constexpr char ImportDoneRowsPrefix[] = "Operação concluída, ";
inline constexpr char ImportDoneRowsSuffix[] = " Registros importados";

// The layout and the data file
inline constexpr char LineErrorPrefix[] = "Erro na linha ";
inline constexpr char LayoutErrorPrefix[] = "Erro no layout, linha ";
inline constexpr char ColumnPrefix[] = ", coluna ";
// The leading colon and CR LF break the message onto a second line.
inline constexpr char OutOfBoundsPrefix[] = ":\r\nValor fora dos limites (0 a ";
inline constexpr char UnsupportedTerminator[] = "Terminador não suportado";
inline constexpr char BadBoolFormat[] = "Formato de boleano (BOOLFORMAT) incorreto";
inline constexpr char UnknownFormat[] = "Formato desconhecido";
// This ends in an opening quote.
inline constexpr char LayoutReadErrorPrefix[] = "Erro de leitura do layout \"";
inline constexpr char LayoutTooLarge[] = "arquivo grande demais";
// The opening quote here is closed by RecordTypeReadsNothing.
inline constexpr char RecordTypePrefix[] = "O tipo de registro \"";
inline constexpr char RecordTypeReadsNothing[] = "\" não lê nenhum byte";
// DetailNotFound holds the matching ending text.
inline constexpr char DetailPrefix[] = "Detail ";
inline constexpr char DetailNotFound[] = " not found";
inline constexpr char UnexpectedEndOfFile[] = "Fim de arquivo inesperado";
inline constexpr char DataError[] = "Data error";
inline constexpr char UnknownDateFormatPrefix[] = "Formato de data desconhecido (";
inline constexpr char InconsistentDate[] = "Valor do tipo data inconsistente";
// The opening quote in DateEncodingPrefix is closed by the quote at the start of this text.
inline constexpr char DateEncodingPrefix[] = "Erro codificando data: \"";
inline constexpr char DateFieldIndex[] = "\". Índice do campo=";

} // namespace orv::texts
