// The few library routines the compiler calls behind the code's back. They
// work within the program's data segment (DS = ES), as every pointer does.
#include <cstddef>
#include <cstdint>

extern "C" {

// Four bytes a repetition, then the one to three left over. Copying upwards
// dword by dword is also right for a target below an overlapping source: each
// dword is read whole before it is stored, and every store lands below the
// bytes still to be read.
void* memcpy(void* target, const void* source, size_t count) {
  void* to = target;
  size_t dwords = count >> 2;
  size_t bytes = count & 3;
  asm volatile("rep movsl" : "+D"(to), "+S"(source), "+c"(dwords) : : "memory");
  asm volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(bytes) : : "memory");
  return target;
}

void* memmove(void* target, const void* source, size_t count) {
  if (target <= source || static_cast<const uint8_t*>(source) + count <= target) {
    return memcpy(target, source, count);
  }
  // Overlapping with the target above: copy from the last byte down, the
  // one to three bytes past the last whole dword first, then the dwords,
  // each from the highest; SI and DI step back to the last dword's first
  // byte in between.
  void* to = static_cast<uint8_t*>(target) + count - 1;
  const void* from = static_cast<const uint8_t*>(source) + count - 1;
  size_t bytes = count & 3;
  const size_t dwords = count >> 2;
  asm volatile(
      "std\n\t"
      "rep movsb\n\t"
      "sub $3, %%esi\n\t"
      "sub $3, %%edi\n\t"
      "mov %[dwords], %%ecx\n\t"
      "rep movsl\n\t"
      "cld"
      : "+D"(to), "+S"(from), "+c"(bytes)
      : [dwords] "r"(dwords)
      : "memory");
  return target;
}

void* memset(void* target, int value, size_t count) {
  void* to = target;
  asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
  return target;
}

int memcmp(const void* a, const void* b, size_t count) {
  if (count == 0) return 0;
  // REPE CMPSB stops after the first pair that differs, with ZF clear; DS
  // and ES both hold the program's data segment.
  const void* left = a;
  const void* right = b;
  bool equal = false;
  asm("repe cmpsb" : "+S"(left), "+D"(right), "+c"(count), "=@ccz"(equal) : : "memory");
  if (equal) return 0;
  const uint8_t l = static_cast<const uint8_t*>(left)[-1];
  const uint8_t r = static_cast<const uint8_t*>(right)[-1];
  return l < r ? -1 : 1;
}

void* memchr(const void* bytes, int value, size_t count) {
  if (count == 0) return nullptr;
  // REPNE SCASB stops after the byte that matched, with ZF set.
  const void* at = bytes;
  bool found = false;
  asm("repne scasb" : "+D"(at), "+c"(count), "=@ccz"(found) : "a"(value) : "memory");
  return found ? const_cast<uint8_t*>(static_cast<const uint8_t*>(at) - 1) : nullptr;
}
}
