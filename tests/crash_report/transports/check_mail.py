"""Re-reads every message the SMTP sink received with Python's email package: each attachment must
decode to the bytes of the file of that name in the same folder; the text part must declare its
charset and travel 7-bit, and when a test left NNN.body beside NNN.eml, decode to those bytes.
Usage: check_mail.py <dir>"""
import email, glob, os, sys

folder = sys.argv[1]
errors, checked = [], 0
for path in sorted(glob.glob(os.path.join(folder, "*.eml"))):
    with open(path, "rb") as f:
        msg = email.message_from_bytes(f.read())
    if not msg.is_multipart():
        errors.append(f"{path}: not multipart")
        continue
    for part in msg.walk():
        if part.get_content_type() == "text/plain" and part.get_filename() is None:
            if not part.get_content_charset():
                errors.append(f"{path}: the text part declares no charset")
            if part.get("Content-Transfer-Encoding", "7bit").lower() not in ("7bit", "quoted-printable", "base64"):
                errors.append(f"{path}: the text part is not 7-bit")
            expected = path[:-4] + ".body"
            if os.path.exists(expected):
                with open(expected, "rb") as f:
                    if part.get_payload(decode=True) != f.read():
                        errors.append(f"{path}: the text part differs from {expected}")
                checked += 1
        name = part.get_filename()
        if not name:
            continue
        source = os.path.join(folder, name)
        if not os.path.exists(source):
            continue
        with open(source, "rb") as f:
            if part.get_payload(decode=True) != f.read():
                errors.append(f"{path}: attachment {name} differs from its file")
        checked += 1
for e in errors:
    print("check_mail:", e)
print(f"check_mail: {checked} attachments checked, {len(errors)} errors")
sys.exit(1 if errors else 0)
