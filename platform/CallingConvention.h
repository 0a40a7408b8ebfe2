#pragma once
// Generated code keeps the Windows x64 calling convention (rcx, rdx, r8, r9, shadow space, non-volatile xmm6 to
// xmm15). Every C++ routine that generated code calls is declared with this macro.

#define ZT_MSABI __attribute__((ms_abi))
