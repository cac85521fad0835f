#!/usr/bin/python3
"""Holds the decoder against binutils' objdump.

  objdump_oracle.py maps  <driver>          lengths over every opcode x ModRM of the one-byte,
                                            0F and x87 maps, plus a prefixed sample
  objdump_oracle.py wine  <driver> <dll>... text and length at every address objdump reports
                                            in the code section of each DLL

Exit 0 on agreement, 1 on disagreement, 77 when objdump or the DLLs are not there.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
SLOT = 32
FILLER = bytes(0x11 * i for i in range(1, 11))
PREFIXES = (0x66, 0x67, 0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0xF0, 0xF2, 0xF3)
MODRM_SAMPLE = (0x00, 0x04, 0x05, 0x0C, 0x15, 0x24, 0x3D, 0x44, 0x45, 0x4C,
                0x84, 0x85, 0xC0, 0xC8, 0xD1, 0xFF)

# The written list of what the decoder leaves out on purpose: it lists these bytes as data (or
# reads a one-byte-map instruction where a later extension reuses the opcode), so objdump's
# length and text do not apply to them.
# - SSE and later vector extensions in the 0F map (with or without 66/F2/F3), with the prefetch
#   hints 0F 18, and F3 0F B8 (popcnt);
SSE_0F = set(range(0x10, 0x19)) | set(range(0x28, 0x30)) | set(range(0x50, 0x60)) | {
    0x70, 0x78, 0x79, 0x7C, 0x7D, 0xAE, 0xB8, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xD0, 0xD4, 0xD6,
    0xD7, 0xDA, 0xDE, 0xE0, 0xE3, 0xE4, 0xE6, 0xE7, 0xEA, 0xEE, 0xF0, 0xF4, 0xF6, 0xF7, 0xFB}
# - the three-byte maps 0F 38 and 0F 3A;
THREE_BYTE_0F = {0x38, 0x3A}
# - 3DNow! (0F 0F with its suffix byte, 0F 0D prefetch);
THREE_DNOW_0F = {0x0D, 0x0F}
# - VEX (C4/C5 followed by a register-form byte; with a memory form they are les/lds);
# - later system extensions in group 9 (0F C7 /2 to /7: xsave forms, VMX, rdrand/rdseed),
#   transactional memory (C6 F8 xabort, C7 F8 xbegin) and VIA PadLock (0F A6, 0F A7);
# - whatever objdump itself calls "(bad)": it stops at the fault, so its length means nothing,
#   while the decoder lists the bytes as data or with "???" operands.
LEGACY_PREFIXES = set(PREFIXES)


def out_of_scope(code, objdump_text):
    """The written class of an expected disagreement, or None."""
    if "(bad)" in objdump_text:
        return '"(bad)"'
    i = 0
    while i < len(code) and code[i] in LEGACY_PREFIXES:
        i += 1
    op, rest = code[i:i + 1], code[i + 1:i + 3]
    if op == b"\x0f" and rest:
        if rest[0] in THREE_BYTE_0F:
            return "0F 38 / 0F 3A"
        if rest[0] in THREE_DNOW_0F:
            return "3DNow!"
        if rest[0] in SSE_0F:
            return "SSE"
        if rest[0] in (0xA6, 0xA7):
            return "PadLock"
        if rest[0] == 0xC7 and len(rest) > 1 and (rest[1] >> 3) & 7 >= 2:
            return "group 9 extensions"
    if op in (b"\xc4", b"\xc5") and rest and rest[0] >= 0xC0:
        return "VEX"
    if op in (b"\xc6", b"\xc7") and rest[:1] == b"\xf8":
        return "transactional memory"
    if "xmm" in objdump_text or "ymm" in objdump_text:
        return "SSE"
    return None


# ---------------------------------------------------------------------------------------------
# objdump and the driver

def objdump(path, vma):
    """(address, bytes, text) of each instruction objdump finds in the raw file."""
    out = subprocess.run(
        ["objdump", "-D", "-b", "binary", "-m", "i386", "-M", "intel", "--insn-width=16",
         "--adjust-vma=0x%x" % vma, path],
        check=True, capture_output=True, text=True).stdout
    result = []
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) < 3 or not parts[0].endswith(":"):
            continue
        result.append((int(parts[0][:-1], 16), len(parts[1].split()), parts[2].strip()))
    return result


def ours(driver, path, vma, offsets):
    """offset -> (length, text) from our decoder."""
    out = subprocess.run([driver, path, "%x" % vma], check=True, capture_output=True, text=True,
                         input="".join("%x\n" % o for o in offsets)).stdout
    result = {}
    for line in out.splitlines():
        at, length, text = (line.split(" ", 2) + [""])[:3]
        result[int(at, 16)] = (int(length), text)
    return result


def fused_wait(code, at, text):
    """objdump joins "wait" with the x87 instruction after it (fstcw = wait + fnstcw)."""
    return code[at] == 0x9B and not text.startswith("fwait")


def decode_at(driver, path, vma, code, insns):
    """offset -> (length, text) from our decoder at each instruction objdump reports; where
    objdump joined "wait" with the next instruction, the two are joined here the same way."""
    offsets = [a - vma for a, _, _ in insns]
    fused = [a - vma for a, _, t in insns if fused_wait(code, a - vma, t)]
    mine = ours(driver, path, vma, offsets + [at + 1 for at in fused])
    for at in fused:
        if mine[at][1] == "wait" and at + 1 in mine:
            after_len, after_text = mine[at + 1]
            mine[at] = (1 + after_len, re.sub(r"^(\S*\s)?fn", r"\1f", after_text))
    return mine


# ---------------------------------------------------------------------------------------------
# the normaliser: both texts become (prefixes, mnemonic, operands) in one notation

COND_ALIASES = {"z": "e", "nz": "ne", "c": "b", "nae": "b", "nc": "ae", "nb": "ae", "na": "be",
                "nbe": "a", "pe": "p", "po": "np", "nge": "l", "nl": "ge", "ng": "le", "nle": "g"}
MNEMONIC_ALIASES = {"pushad": "pusha", "popad": "popa", "pushfd": "pushf", "popfd": "popf",
                    "iretd": "iret", "sal": "shl", "icebp": "int1", "fwait": "wait",
                    "xlat": "xlatb", "retd": "ret", "jmpf": "jmp", "callf": "call"}
# F3 forms that later processors read as instructions of their own; older ones as rep + opcode
REP_FORMS = {"pause": "nop", "tzcnt": "bsf", "lzcnt": "bsr"}
PREFIX_WORDS = {"lock": "lock", "rep": "rep", "repz": "rep", "repe": "rep", "repnz": "repne",
                "repne": "repne", "bnd": "repne"}
DROPPED_WORDS = {"data16", "data32", "addr16", "addr32", "cs", "ds", "es", "ss", "fs", "gs",
                 "notrack"}
STRING_OPS = {"movs", "cmps", "stos", "lods", "scas", "ins", "outs"}
SIZE_SUFFIX = {"byte": "b", "word": "w", "dword": "d"}
NUMBER = re.compile(r"([+-]?)(?:\$|0x)([0-9a-f]+)")


def condition_alias(mnemonic):
    for stem in ("cmov", "set", "j"):
        if mnemonic.startswith(stem) and mnemonic[len(stem):] in COND_ALIASES:
            return stem + COND_ALIASES[mnemonic[len(stem):]]
    return mnemonic


def number_text(match):
    sign, digits = match.group(1), match.group(2)
    value = int(digits, 16) * (-1 if sign == "-" else 1)
    return "%s#%x" % ("+" if sign else "", value & 0xFFFFFFFF)


def normalise(text):
    text = text.lower().strip()
    text = re.sub(r"\s+", " ", text)
    words = text.split(" ")
    prefixes = []
    while words and (words[0] in PREFIX_WORDS or words[0] in DROPPED_WORDS) and len(words) > 1:
        word = words.pop(0)
        if word in PREFIX_WORDS:
            prefixes.append(PREFIX_WORDS[word])
    if not words:
        return (tuple(prefixes), "", ())
    mnemonic, operands = words[0], " ".join(words[1:])
    if mnemonic in STRING_OPS and operands:
        size = re.search(r"\b(byte|word|dword) ptr", operands)
        mnemonic += SIZE_SUFFIX[size.group(1)] if size else ""
        operands = ""
    if mnemonic == "xlat":
        operands = ""
    operands = re.sub(r"\b[a-z]*word ptr |\btbyte ptr |\bbyte ptr |\bfar ", "", operands)
    operands = re.sub(r"\b([cdefgs]s):(0x[0-9a-f]+)", r"\1:[\2]", operands)
    operands = operands.replace("ds:", "").replace(" ", "")
    operands = operands.replace("st(0)", "st")
    operands = re.sub(r"\+?eiz\*\d", "", operands)
    operands = re.sub(r"\*1(?=[\]+-])", "", operands)
    operands = re.sub(r"\[\+", "[", operands)
    operands = NUMBER.sub(number_text, operands)  # "#" + value modulo 2^32
    operands = re.sub(r"(?<![#\w])([cdt])([0-7])\b", r"\1r\2", operands)
    mnemonic = condition_alias(MNEMONIC_ALIASES.get(mnemonic, mnemonic))
    if mnemonic in REP_FORMS:
        prefixes.append("rep")
        mnemonic = REP_FORMS[mnemonic]
    parts = tuple(p[1:] if p.startswith("+") else p for p in operands.split(",") if p)
    if mnemonic == "xchg":
        parts = tuple(sorted(parts))
    if (mnemonic, parts) in (("xchg", ("ax", "ax")), ("xchg", ("eax", "eax"))):
        mnemonic, parts = "nop", ()
    return (tuple(prefixes), mnemonic, parts)


def same_operand(a, b, wide16):
    if a == b:
        return True
    if not wide16:
        return False
    # 16-bit operands: objdump writes the value in 16 bits, the decoder's signed forms in 32
    va, vb = re.findall(r"#([0-9a-f]+)", a), re.findall(r"#([0-9a-f]+)", b)
    return (re.sub(r"#[0-9a-f]+", "#", a) == re.sub(r"#[0-9a-f]+", "#", b) and len(va) == len(vb)
            and all(int(x, 16) & 0xFFFF == int(y, 16) & 0xFFFF for x, y in zip(va, vb)))


def same_text(objdump_text, our_text, code):
    if objdump_text.startswith("(bad)") and our_text.startswith("DB "):
        return True
    a, b = normalise(objdump_text), normalise(our_text)
    if a[:2] != b[:2] or len(a[2]) != len(b[2]):
        return False
    wide16 = 0x66 in code[:4] or 0x67 in code[:4]
    return all(same_operand(x, y, wide16) for x, y in zip(a[2], b[2]))


# ---------------------------------------------------------------------------------------------
# checks

def slot_programs():
    """Instruction starts of the exhaustive length check: every opcode x ModRM of the one-byte
    map (x87 included), of the 0F map, and a prefixed sample."""
    for op in range(256):
        for modrm in range(256):
            yield bytes([op, modrm])
    for op in range(256):
        for modrm in range(256):
            yield bytes([0x0F, op, modrm])
    for prefix in PREFIXES:
        for lead in ((), (0x0F,)):
            for op in range(256):
                for modrm in MODRM_SAMPLE:
                    yield bytes((prefix,) + lead + (op, modrm))


def check_maps(driver, work):
    code = bytearray()
    for program in slot_programs():
        slot = program + FILLER
        code += slot + b"\x90" * (SLOT - len(slot))
    path = os.path.join(work, "slots.bin")
    with open(path, "wb") as f:
        f.write(code)
    insns = [i for i in objdump(path, 0) if i[0] % SLOT == 0]
    starts = {a: (n, t) for a, n, t in insns}
    mine = decode_at(driver, path, 0, code, insns)
    failures, classes, compared = [], {}, 0
    for at in range(0, len(code), SLOT):
        n, text = starts[at]
        length, our_text = mine[at]
        if n == length:
            compared += 1
            continue
        cls = out_of_scope(code[at:at + SLOT], text)
        if cls:
            classes[cls] = classes.get(cls, 0) + 1
        else:
            failures.append("%s: objdump %d '%s', ours %d '%s'" % (
                code[at:at + n + 2].hex(" "), n, text, length, our_text))
    total = len(code) // SLOT
    print("slots %d, equal length %d, out of scope %s" % (total, compared, classes))
    for line in failures[:int(os.environ.get("ORACLE_SHOW", "200"))]:
        print("LENGTH", line)
    print("length disagreements outside the out-of-scope list: %d" % len(failures))
    return not failures


def text_section(dll, work):
    head = subprocess.run(["objdump", "-h", dll], check=True, capture_output=True, text=True).stdout
    vma = next(int(l.split()[3], 16) for l in head.splitlines() if l.split()[1:2] == [".text"])
    path = os.path.join(work, os.path.basename(dll) + ".text")
    subprocess.run(["objcopy", "-O", "binary", "--only-section=.text", dll, path], check=True)
    return path, vma


def check_wine(driver, dlls, work):
    """Text and length at every instruction objdump reports; prints the figures per DLL and the
    kinds of disagreement with one example each."""
    total_n = total_ok = total_len_bad = total_oos = 0
    kinds, classes = {}, {}
    for dll in dlls:
        path, vma = text_section(dll, work)
        with open(path, "rb") as f:
            code = f.read()
        insns = objdump(path, vma)
        mine = decode_at(driver, path, vma, code, insns)
        n = ok = len_bad = oos = 0
        for address, length, text in insns:
            at = address - vma
            our_len, our_text = mine[at]
            raw = code[at:at + max(length, our_len)]
            n += 1
            cls = out_of_scope(raw, text)
            if our_len == length and same_text(text, our_text, raw):
                ok += 1
                continue
            if cls:
                oos += 1
                classes.setdefault(cls, [0, "%08x %s: objdump '%s', ours '%s'" % (
                    address, raw.hex(" "), text, our_text)])[0] += 1
                continue
            kind = "LENGTH" if our_len != length else "TEXT"
            len_bad += kind == "LENGTH"
            key = (kind, normalise(text)[1], normalise(our_text)[1])
            example = "%08x %s: objdump %d '%s', ours %d '%s'" % (
                address, raw.hex(" "), length, text, our_len, our_text)
            kinds.setdefault(key, [0, example])[0] += 1
        print("%-16s instructions %7d  agree %7d (%.4f %%)  out of scope %4d  length faults %d" % (
            os.path.basename(dll), n, ok, 100.0 * ok / n, oos, len_bad))
        total_n, total_ok = total_n + n, total_ok + ok
        total_len_bad, total_oos = total_len_bad + len_bad, total_oos + oos
    share = 100.0 * total_ok / total_n
    print("%-16s instructions %7d  agree %7d (%.4f %%)  out of scope %4d  length faults %d" % (
        "total", total_n, total_ok, share, total_oos, total_len_bad))
    for cls, (count, example) in sorted(classes.items()):
        print("out of scope, %s: %d, e.g. %s" % (cls, count, example))
    shown = int(os.environ.get("ORACLE_SHOW", "40"))
    for key, (count, example) in sorted(kinds.items(), key=lambda kv: -kv[1][0])[:shown]:
        print("%-6s %7d  %s" % (key[0], count, example))
    return total_len_bad == 0 and share >= 99.9


def main(argv):
    if len(argv) < 3 or argv[1] not in ("maps", "wine"):
        print(__doc__)
        return 2
    if not shutil.which("objdump") or not shutil.which("objcopy"):
        print("objdump/objcopy not installed: skipped")
        return SKIP
    driver = argv[2]
    with tempfile.TemporaryDirectory() as work:
        if argv[1] == "maps":
            return 0 if check_maps(driver, work) else 1
        dlls = [d for d in argv[3:] if os.path.exists(d)]
        if len(dlls) < len(argv[3:]) or not dlls:
            print("Wine's i386 DLLs are not installed: skipped")
            return SKIP
        return 0 if check_wine(driver, dlls, work) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
