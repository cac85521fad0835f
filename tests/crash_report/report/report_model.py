#!/usr/bin/python3
"""An independent model of the report text, written from the layout rules alone, over the same
inputs as ReportFixture.h. It writes the golden report the C++ builder must match byte for byte:

    report_model.py OUTPUT

The assembler listing is taken as data: the disassembler and its listing are checked apart."""
import sys

CRLF = "\r\n"

TEXTS = {
    8: "Call Stack Information", 10: "Modules Information", 12: "Processes Information",
    14: "Assembler Information", 98: "Main", 99: "Exception Thread", 100: "Running Thread",
    101: "Calling Thread", 102: "ID", 103: "Priority", 104: "Class", 105: "Memory Leak", 106: "Data",
    107: "Type", 108: "Total size", 109: "Count", 141: "Registers", 142: "Stack", 143: "Memory Dump",
}
CAPTIONS_STACK = ["Address", "Module", "Unit", "Class", "Procedure/Method", "Line"]
CAPTIONS_MODULES = ["Handle", "Name", "Description", "Version", "Size", "Modified", "Path"]
CAPTIONS_PROCESSES = ["ID", "Name", "Description", "Version", "Memory", "Priority", "Threads", "Path"]

# (group title, [(label, bit, value)])
PRIVILEGES = ("SeChangeNotifyPrivilege         - ON\r\n"
              "SeShutdownPrivilege             - OFF\r\n"
              "SeTimeZonePrivilege             - OFF\r\n")
HEADER = [
    ("Application", [
        ("Start Date", 0, "Sat, 12 Dec 2026 08:00:00 +0000"),
        ("Name/Description", 1, "App.exe - (Demo program)"),
        ("Version Number", 2, "1.2.3.4"),
        ("Parameters", 3, '"/test" "C:\\data\\in.txt"'),
        ("Compilation Date", 4, "Fri, 11 Dec 2026 17:30:00 +0000"),
        ("Up Time", 5, "5 minutes, 3 seconds")]),
    ("Exception", [
        ("Date", 6, "Sat, 12 Dec 2026 08:05:03 +0000"),
        ("Address", 7, "00401003"),
        ("Module Name", 8, "App.exe - (Demo program)"),
        ("Module Version", 9, "1.2.3.4"),
        ("Type", 10, "EAccessViolation"),
        ("Message", 11, "Access violation at address 00401003 in module 'App.exe'. Read of address 00000000."),
        ("ID", 12, "7A3F"), ("Count", 13, "1"), ("Status", 14, "New"), ("Note", 15, "")]),
    ("User", [
        ("ID", 16, "root"), ("Name", 17, ""), ("Email", 18, "user@example.org"),
        ("Company", 20, "Example Ltd"), ("Privileges", 19, PRIVILEGES)]),
    ("Active Controls", [
        ("Form Class", 21, "TMainForm"), ("Form Text", 22, "Demo"),
        ("Control Class", 23, "TButton"), ("Control Text", 24, "Go")]),
    ("Computer", [
        ("Name", 25, "TESTBOX"), ("Total Memory", 26, "2048 Mb"), ("Free Memory", 27, "1024 Mb"),
        ("Total Disk", 28, "100.5 Gb"), ("Free Disk", 29, "20.25 Gb"),
        ("System Up Time", 30, "1 hour, 2 minutes, 3 seconds"), ("Processor", 31, "Intel(R) Core(TM) i7"),
        ("Display Mode", 32, "1280 x 1024, 32 bit"), ("Display DPI", 33, "96"),
        ("Video Card", 34, "Wine Adapter (driver )"), ("Printer", 35, "")]),
    ("Operating System", [
        ("Type", 36, "Microsoft Windows 7"), ("Build #", 37, "7601"), ("Update", 38, "Service Pack 1"),
        ("Language", 39, "English"), ("Charset", 40, "0")]),
    ("Network", [
        ("IP Address", 41, "192.000.002.002 - 010.000.000.001"),
        ("Submask", 42, "255.255.255.000 - 255.000.000.000"),
        ("Gateway", 43, "192.000.002.001 - 000.000.000.000"),
        ("DNS 1", 44, "192.000.002.001 - 000.000.000.000"),
        ("DNS 2", 45, "000.000.000.000 - 000.000.000.000"),
        ("DHCP", 46, "ON              - OFF")]),
]

APP = "C:\\App\\App.exe"
KERNEL = "C:\\windows\\system32\\kernel32.dll"
# kind, module, thread, stack part, raising, address, unit, class, procedure, line, offset
STACK = [
    (4, APP, 100, 1, 1, 0x00401003, "Main.cpp", "", "CrashNow", 12, 2),
    (4, APP, 100, 1, 0, 0x00401050, "Main.cpp", "TMainForm", "ButtonClick", 30, 5),
    (1, KERNEL, 100, 1, 0, 0x7B612345, "", "", "", 0, 0),
    (3, APP, 100, 1, 0, 0x00401200, "Forms.cpp", "", "", 0, 0),
    (2, KERNEL, 100, 1, 0, 0x7B62AA10, "", "", "BaseThreadInitThunk", 0, 0),
    (4, APP, 200, 1, 0, 0x00402010, "Worker.cpp", "TWorker", "Execute", 88, 1),
    (4, APP, 100, 0, 0, 0x00401400, "Main.cpp", "TMainForm", "StartWorker", 41, 3),
]
THREADS = {100: (0, ""), 200: (2, "TWorker")}
MAIN_THREAD = 100
# The default stack options list procedure-level (kind 2) and unit-level (kind 3) entries.
LISTS_PROCEDURES = LISTS_UNITS = True
# handle, file, description, version, size, modified
MODULES = [
    (0x00400000, APP, "Demo program", "1.2.3.4", 123456, "2026-01-02 03:04:05"),
    (0x7B600000, KERNEL, "Wine kernel DLL", "10.0.18362.1350", 700000, ""),
]
# id, file, description, version, priority class, memory, threads
PROCESSES = [
    (32, "C:\\windows\\system32\\services.exe", "", "", 32, 0, 0),
    (1234, APP, "Demo program", "1.2.3.4", 128, 5000000, 3),
]
PRIORITY_NAMES = {32: "Normal", 64: "Low", 128: "High", 256: "Real-Time", 0x4000: "Below-Normal",
                  0x8000: "Above-Normal"}
LISTING = [
    "; Line=12 - Offset=2",
    "; ------------------",
    "00401003  mov     eax, [eax]  ; <-- EXCEPTION",
    "00401005  pop     ebp",
    "00401006  ret",
]
REGISTERS = dict(EAX=0, EBX=0x7FFDF000, ECX=0x12, EDX=0x0012FF88, ESI=0x00401000, EDI=0x0012FF90,
                 ESP=0x0012FF40, EIP=0x00401003)
EXCEPTION_ADDRESS = 0x00401003
STACK_POINTER = 0x0012FF40


def memory():
    code = bytes([0x55, 0x8B, 0xEC, 0x8B, 0x00, 0x5D, 0xC3]) + b"Hello, report\x1f\x7f~"
    i = 0
    while len(code) < 0x110:
        code += bytes([0x20 + i * 7 % 0xE0])
        i += 1
    stack = b"".join((0x00401000 + 0x111 * k).to_bytes(4, "little") for k in range(16))
    return {0x00401000: code, STACK_POINTER: stack}


def read(mem, address, count):
    for base, data in mem.items():
        if base <= address and address + count <= base + len(data):
            return data[address - base:address - base + count]
    return None


# ---- header ----------------------------------------------------------------------------------

def normalise(text):
    out = []
    for i, c in enumerate(text):
        if c == "\r" and text[i + 1:i + 2] != "\n":
            out.append(CRLF)
        elif c == "\n" and (i == 0 or text[i - 1] != "\r"):
            out.append(CRLF)
        else:
            out.append(c)
    return "".join(out)


def row_value(value):
    value = normalise(value)
    if CRLF not in value:
        return value
    lines = value.replace(": ", ":_").split(CRLF)
    if lines[-1] == "":  # a closing line break ends the last line
        lines.pop()
    lines = [("." if not l.strip() else l) for l in lines]
    return (CRLF + " ").join(lines)


def header():
    groups = []
    for number, (title, rows) in enumerate(HEADER, start=1):
        shown = []
        for row_number, (label, _bit, value) in enumerate(rows, start=1):
            shown.append((f"  {number}.{row_number} {label}", row_value(value)))
        if not shown:
            continue
        column = max(len(prefix) for prefix, _ in shown)  # ": " lands after the longest label
        lines = []
        for prefix, value in shown:
            value_lines = value.split(CRLF)
            lines.append(prefix.ljust(column) + ": " + value_lines[0])
            lines += [" " * (column + 1) + l for l in value_lines[1:]]
        groups.append([title + ":", "-" * max(len(l) for l in lines)] + lines)
    return "ScryerLog 6.0.14" + CRLF + CRLF + (CRLF + CRLF).join(CRLF.join(g) for g in groups) + CRLF


# ---- tables ----------------------------------------------------------------------------------

def file_name(path):
    return path.rsplit("\\", 1)[-1]


def folder(path):
    return path.rsplit("\\", 1)[0]


def table_row(cells, widths):
    return "".join("|" + c.ljust(w) for c, w in zip(cells, widths)) + "|" + CRLF


def call_stack():
    listed = [e for e in STACK if e[0] == 4 or (e[0] == 2 and LISTS_PROCEDURES) or (e[0] == 3 and LISTS_UNITS)]
    rows = []
    blocks = {}
    previous = None
    for e in listed:
        kind, module, thread, part, raising, address, unit, cls, proc, line, offset = e
        if previous is None or thread != previous[2] or part != previous[3] or raising:
            if part == 0:
                role = "Calling Thread"
            elif raising:
                role = "*Exception Thread"
            else:
                role = "Running Thread"
            priority, class_name = THREADS.get(thread, ("??", ""))
            text = f"{role}: ID={thread}; Priority={priority}; Class={class_name}"
            if thread == MAIN_THREAD:
                text += "; [Main]"
            blocks[len(rows)] = (text, part == 0)
        rows.append([f"{address:08X}", file_name(module) if kind else "", unit, cls, proc,
                     f"{line}[{offset}]" if line else ""])
        previous = e
    widths = [max([len(c)] + [len(r[i]) for r in rows]) for i, c in enumerate(CAPTIONS_STACK)]
    widths[0] = max(widths[0], 8)
    inner = sum(widths) + 7 - 2
    longest = max(len(t) for t, _ in blocks.values())
    if longest > inner:
        widths[-1] += longest - inner
        inner = longest
    dash = "-" * (inner + 2) + CRLF
    out = TEXTS[8] + ":" + CRLF + dash + table_row(CAPTIONS_STACK, widths) + dash
    for index, row in enumerate(rows):
        if index in blocks:
            text, calling = blocks[index]
            if index:
                out += "|" + "-" * inner + "|" + CRLF
                if not calling:
                    out += "|" + " " * inner + "|" + CRLF
            out += "|" + text.ljust(inner) + "|" + CRLF + "|" + "-" * inner + "|" + CRLF
        out += table_row(row, widths)
    return out + dash + CRLF


def list_table(title, captions, rows, first_min=0):
    widths = [max([len(c)] + [len(r[i]) for r in rows]) for i, c in enumerate(captions)]
    widths[0] = max(widths[0], first_min)
    dash = "-" * (sum(widths) + len(widths) + 1) + CRLF
    return (title + ":" + CRLF + dash + table_row(captions, widths) + dash +
            "".join(table_row(r, widths) for r in rows) + dash + CRLF)


def modules():
    handle_digits = max(8, len(CAPTIONS_MODULES[0]))
    rows = [[f"{h:0{handle_digits}X}", file_name(f), d, v, str(s), m, folder(f)] for h, f, d, v, s, m in MODULES]
    return list_table(TEXTS[10], CAPTIONS_MODULES, rows, 8)


def processes():
    rows = [[str(i), file_name(f), d, v, str(m), PRIORITY_NAMES.get(p, ""), str(t) if t else "??", folder(f)]
            for i, f, d, v, p, m, t in PROCESSES]
    return list_table(TEXTS[12], CAPTIONS_PROCESSES, rows)


# ---- assembler and CPU -----------------------------------------------------------------------

def assembler():
    width = max([len(TEXTS[14]) + 1] + [len(l) for l in LISTING])
    return TEXTS[14] + ":" + CRLF + "-" * width + CRLF + "".join(l + CRLF for l in LISTING) + CRLF


def cpu():
    r = {k: f"{v:08X}" for k, v in REGISTERS.items()}
    out = "Registers:" + CRLF + "-" * 29 + CRLF
    for a, b in (("EAX", "EDI"), ("EBX", "ESI"), ("ECX", "ESP"), ("EDX", "EIP")):
        out += f"{a}: {r[a]}   {b}: {r[b]}" + CRLF
    out += CRLF + "Stack:".ljust(21) + "Memory Dump:" + CRLF + "-" * 18 + "   " + "-" * 75 + CRLF
    mem = memory()
    stack = read(mem, STACK_POINTER, 64)
    dump = read(mem, EXCEPTION_ADDRESS, 256)
    if stack and dump:
        for k in range(16):
            word = int.from_bytes(stack[4 * k:4 * k + 4], "little")
            chunk = dump[16 * k:16 * k + 16]
            out += (f"{STACK_POINTER + 4 * k:08X}: {word:08X}   {EXCEPTION_ADDRESS + 16 * k:08X}: " +
                    "".join(f"{b:02X} " for b in chunk) + " " +
                    "".join(chr(b) if 32 <= b <= 126 else "." for b in chunk) + CRLF)
    return out


def report():
    return header() + CRLF + call_stack() + modules() + processes() + assembler() + cpu()


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(report().encode("cp1252"))
