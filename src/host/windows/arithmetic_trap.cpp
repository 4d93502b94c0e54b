// The Win32 host's arithmetic trap: an integer divide exception of the
// program is thrown at the trapping instruction as an ArithmeticTrap.
#include <windows.h>

#include "host/arithmetic_trap.hpp"
#include "host/windows/host_parts.hpp"

namespace quorvalist {

// A trap does not unwind by itself here. The exception handler resumes the
// thread at quorvalistTrapTrampoline with the trapping instruction's address
// (plus one, so that the unwinder finds the handler covering the instruction
// itself) in a scratch register that no unwinding restores (r11 on x86-64,
// ecx on i686). The trampoline pushes it as the return address of a call
// from that instruction, then a frame of its own that the unwinder can undo
// whatever the stack's alignment was at the trap, and calls
// quorvalistRaiseTrap, which throws. The handler itself leaves the stack
// alone: the host's exception frame lies just below the trapping code's.
// x86-64 unwinds through the host's unwind tables, i686 through DWARF's.
extern "C" void quorvalistTrapTrampoline();
extern "C" [[noreturn, gnu::used]] void quorvalistRaiseTrap() {
  throw ArithmeticTrap{ArithmeticTrap::Kind::division};
}
#if defined(__x86_64__)
asm(".text\n"
    ".globl quorvalistTrapTrampoline\n"
    "quorvalistTrapTrampoline:\n"
    "  pushq %r11\n"
    ".def quorvalistTrapFrame; .scl 3; .type 32; .endef\n"
    ".seh_proc quorvalistTrapFrame\n"
    "quorvalistTrapFrame:\n"
    "  pushq %rbp\n"
    "  .seh_pushreg %rbp\n"
    "  movq %rsp, %rbp\n"
    "  .seh_setframe %rbp, 0\n"
    "  .seh_endprologue\n"
    "  andq $-16, %rsp\n"
    "  subq $32, %rsp\n"
    "  call quorvalistRaiseTrap\n"
    "  int3\n"
    ".seh_endproc\n");
#elif defined(__i386__)
// The frame's description starts after the push: there the stack is as a
// call from the trapping instruction leaves it.
asm(".text\n"
    ".globl _quorvalistTrapTrampoline\n"
    "_quorvalistTrapTrampoline:\n"
    "  pushl %ecx\n"
    "quorvalistTrapFrame:\n"
    "  .cfi_startproc\n"
    "  pushl %ebp\n"
    "  .cfi_def_cfa_offset 8\n"
    "  .cfi_offset %ebp, -8\n"
    "  movl %esp, %ebp\n"
    "  .cfi_def_cfa_register %ebp\n"
    "  andl $-16, %esp\n"
    "  call _quorvalistRaiseTrap\n"
    "  int3\n"
    "  .cfi_endproc\n");
#else
#error "arithmeticTrap knows the x86-64 and i686 contexts only"
#endif

namespace {

LONG CALLBACK arithmeticTrap(EXCEPTION_POINTERS* exception) {
  // The host calls a quotient too large for its register an overflow; the
  // PC raised its divide trap for both, so both are division by zero.
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  if (code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_INT_OVERFLOW) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  CONTEXT& context = *exception->ContextRecord;
#if defined(__x86_64__)
  context.R11 = context.Rip + 1;
  context.Rip = reinterpret_cast<DWORD64>(&quorvalistTrapTrampoline);
#else
  context.Ecx = context.Eip + 1;
  context.Eip = reinterpret_cast<DWORD>(&quorvalistTrapTrampoline);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

void HostProcess::trapArithmetic() {
  if (trap_ == nullptr) trap_ = AddVectoredExceptionHandler(1, arithmeticTrap);
}

}  // namespace quorvalist
