/* SPDX-License-Identifier: MIT */
/* WUX.COM: a flat image that DOS loads at offset 100h of one 64 KiB segment,
   right behind the program segment prefix. Code, constants and data are in
   the file; the zeroed data (the string space among it) and the stack follow
   it in memory and are set up by startup.S. Everything must fit in the one
   segment, or the link fails. The link writes ELF, so that it can drop the
   sections nothing reaches (--gc-sections); objcopy -O binary makes the flat
   image of it. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = 4096;

/* The program segment prefix lies at offset 0 of the segment; the command
   tail is read from it. */
wuxProgramSegmentPrefix = 0;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.entry))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }

  /* Not in the file: DOS leaves this memory as it was. startup.S zeroes the
     static data and starts the stack above it. Both share one output
     section: a stack section of its own, having no input, would land right
     behind .data (ld 2.40 puts it there), over the static data. */
  .bss (NOLOAD) : ALIGN(4) {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
    . = ALIGN(4);
    . += STACK_BYTES;
    __stack_top = .;
  }

  /* Tables that an ELF link makes for the loader of a dynamic program: DOS
     loads the image as it is, so each must stay empty. */
  .got : { *(.got) *(.got.plt) *(.igot.plt) }
  ASSERT(SIZEOF(.got) == 0, "WUX.COM: the program needs a global offset table")
  .plt : { *(.plt) *(.iplt) }
  ASSERT(SIZEOF(.plt) == 0, "WUX.COM: the program needs a procedure linkage table")
  .rel.dyn : { *(.rel.*) }
  ASSERT(SIZEOF(.rel.dyn) == 0, "WUX.COM: the program needs relocations at load time")

  /* Unwind tables and notes mean nothing to DOS. Any other section (a static
     constructor's entry, for one) has no place here and fails the link, as
     --orphan-handling=error makes it. */
  /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) }
}

__bss_bytes = __bss_end - __bss_start;
/* Paragraphs of 16 bytes from the start of the segment to the top of the
   stack: the memory the program needs from DOS. */
__memory_paragraphs = (__stack_top + 15) / 16;

/* 16-bit SP must be able to hold the top of the stack; gcc's code addresses
   the stack through ESP, which must never wrap. */
ASSERT(__stack_top <= 0xFFFC, "WUX.COM: code, data, string space and stack exceed one 64 KiB segment")
ASSERT(__stack_top - STACK_BYTES >= __bss_end, "WUX.COM: the stack overlaps the static data")
