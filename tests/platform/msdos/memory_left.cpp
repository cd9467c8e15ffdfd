// SPDX-License-Identifier: MIT
// MEMLEFT.COM PARAGRAPHS PROGRAM [ARGUMENTS]: runs PROGRAM with a block of
// exactly PARAGRAPHS (of 16 bytes, its prefix included) for its own, as on
// a machine with that much free memory, and ends with PROGRAM's return
// code. DOSBox always has 640 KiB of conventional memory; this is how a
// test gets a machine with less.
//
// DOS gives a .COM program the largest free block, after it has put a copy
// of the environment into the lowest free block that holds it. So the
// memory behind this program becomes: a free block of kRoomForEnvironment
// paragraphs (the copy goes there), a filler that this program owns while
// the child runs, and the free block of PARAGRAPHS at the top.
#include "../../../platform/dos.h"

extern "C" const volatile uint8_t wuxProgramSegmentPrefix[256];
// The paragraphs this program needs (wux.ld), all it keeps while the child runs.
extern "C" char __memory_paragraphs[];

enum : uint16_t { kRoomForEnvironment = 64 };

static void Say(const char* text) {
  uint16_t length = 0;
  while (text[length] != '\0') ++length;
  uint16_t written;
  DosWrite(kDosStandardOutput, text, length, &written);
}

static void Fail(const char* why) {
  Say("MEMLEFT: ");
  Say(why);
  Say("\r\n");
  DosTerminate(255);
}

static uint16_t CodeSegment() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

// INT 21h 4Ah: the block at `segment` made `paragraphs` long.
static bool ResizeBlock(uint16_t segment, uint16_t paragraphs) {
  uint16_t ax = 0x4A00;
  bool failed;
  asm volatile("pushw %%es\n\tmovw %[segment], %%es\n\tint $0x21\n\tpopw %%es"
               : "=@ccc"(failed), "+a"(ax), "+b"(paragraphs)
               : [segment] "r"(segment)
               : "memory");
  return !failed;
}

// INT 21h 48h: a block of `paragraphs`; on failure `*largest` is the
// largest free block.
static bool AllocateBlock(uint16_t paragraphs, uint16_t* segment, uint16_t* largest) {
  uint16_t ax = 0x4800, bx = paragraphs;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+b"(bx) : : "memory");
  *segment = ax;
  *largest = bx;
  return !failed;
}

// INT 21h 49h: gives the block at `segment` back.
static bool FreeBlock(uint16_t segment) {
  uint16_t ax = 0x4900;
  bool failed;
  asm volatile("pushw %%es\n\tmovw %[segment], %%es\n\tint $0x21\n\tpopw %%es"
               : "=@ccc"(failed), "+a"(ax)
               : [segment] "r"(segment)
               : "memory");
  return !failed;
}

struct ExecBlock {
  uint16_t environment;  // 0: a copy of this program's
  uint16_t tailOffset, tailSegment;
  uint16_t fcb1Offset, fcb1Segment;
  uint16_t fcb2Offset, fcb2Segment;
} __attribute__((packed));

// Where the stack pointer is kept across EXEC: DOS 2 returns from it with
// every register changed, SS and SP too, so it is found again through CS.
static volatile uint32_t savedStack;

// INT 21h 4B00h: loads and runs `name`; returns when it has ended.
static bool Execute(const char* name, ExecBlock* block) {
  uint16_t ax = 0x4B00;
  bool failed;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "movl %%esp, %%cs:%P[saved]\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%bp\n\t"
      "movw %%bp, %%ss\n\t"
      "movl %%cs:%P[saved], %%esp\n\t"
      "popw %%ds\n\t"
      "popl %%ebp"
      : "=@ccc"(failed), "+a"(ax), "+b"(block), "+d"(name)
      : [saved] "i"(&savedStack)
      : "ecx", "esi", "edi", "memory");
  return !failed;
}

// INT 21h 4Dh: the return code of the program that has just ended.
static uint8_t ChildReturnCode() {
  uint16_t ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(ax) : : "memory");
  return static_cast<uint8_t>(ax);
}

static char programName[80];
static uint8_t childTail[128];

void WuxMain() {
  uint32_t length = wuxProgramSegmentPrefix[0x80];
  if (length > 126) length = 126;
  uint32_t at = 0;
  auto byte = [&](uint32_t i) { return static_cast<char>(wuxProgramSegmentPrefix[0x81 + i]); };
  while (at < length && byte(at) == ' ') ++at;
  uint32_t paragraphs = 0;
  bool digits = false;
  while (at < length && byte(at) >= '0' && byte(at) <= '9') {
    paragraphs = paragraphs * 10 + static_cast<uint32_t>(byte(at) - '0');
    digits = true;
    ++at;
  }
  if (!digits || paragraphs < 16 || paragraphs > 0xFFFF)
    Fail("the first word is the paragraphs to leave");
  while (at < length && byte(at) == ' ') ++at;
  uint32_t name = 0;
  while (at < length && byte(at) != ' ' && name + 1 < sizeof programName)
    programName[name++] = byte(at++);
  if (name == 0) Fail("no program to run");
  programName[name] = '\0';
  // The rest, its blank in front included, as the shell passes a tail.
  uint32_t tail = 0;
  while (at < length) childTail[1 + tail++] = static_cast<uint8_t>(byte(at++));
  childTail[0] = static_cast<uint8_t>(tail);
  childTail[1 + tail] = '\r';

  const uint16_t self = CodeSegment();
  if (!ResizeBlock(self, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__memory_paragraphs))))
    Fail("cannot shrink its own block");
  uint16_t segment, largest;
  AllocateBlock(0xFFFF, &segment, &largest);
  const uint32_t wanted = paragraphs;
  // Each block has a header paragraph of its own (the memory control block).
  if (largest < wanted + kRoomForEnvironment + 2 + 1) Fail("not that much memory free");
  uint16_t room, filler, unused;
  if (!AllocateBlock(kRoomForEnvironment, &room, &unused))
    Fail("cannot allocate the room for the environment");
  if (!AllocateBlock(static_cast<uint16_t>(largest - kRoomForEnvironment - wanted - 2), &filler,
                     &unused))
    Fail("cannot allocate the filler");
  if (!FreeBlock(room)) Fail("cannot free the room for the environment");
  AllocateBlock(0xFFFF, &segment, &largest);
  if (largest != wanted) Fail("the largest free block is not the one asked for");

  ExecBlock block = {
      0, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(childTail)), self, 0x5C, self, 0x6C, self};
  if (!Execute(programName, &block)) Fail("cannot run the program");
  const uint8_t code = ChildReturnCode();
  FreeBlock(filler);
  DosTerminate(code);
}
