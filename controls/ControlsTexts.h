// The controls' own texts, byte for byte as the window shows them.
#pragma once

namespace ctl::texts {

inline constexpr char CollapsedLinksCaption[] = "Clique para Funções";
inline constexpr char ImageManagerMissing[] = "Não foi possível carregar o gerenciador de imagens lumarin.dll";
inline constexpr char UnknownException[] = "Exceção desconhecida";
inline constexpr char CannotCreateWindowPrefix[] = "Não foi possível criar a janela ";
inline constexpr char InterfaceNotSupported[] = "Interface not supported";

} // namespace ctl::texts
