// The register convention the system's modules call each other with: arguments 1-3 in EAX, EDX,
// ECX, the rest pushed and removed by the callee, the result in EAX. GCC's regparm(3)+stdcall
// gives exactly that, except that GCC pushes stack arguments right to left: a declaration with
// more than three arguments lists its stack arguments in reverse order.
//
// ORV_REGISTER marks interface slots from 3 on, exports and the pointers that call them.
// ORV_REGISTER3 marks functions of at most three arguments, all in registers, that a module exports
// under its plain name: with nothing on the stack there is nothing for the callee to remove, and
// leaving stdcall out keeps the linker from decorating the name.
// Natively, where no other module is involved, both are empty.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define ORV_REGISTER __attribute__((regparm(3), stdcall))
#define ORV_REGISTER3 __attribute__((regparm(3)))
#else
#define ORV_REGISTER
#define ORV_REGISTER3
#endif
