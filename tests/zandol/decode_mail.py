"""Reads one e-mail message on standard input and prints what a mail reader
sees of it as JSON: the decoded headers, the plain-text body, the
attachments (file name, type, base64 bytes) and every defect Python's parser
found. An independent decoder for the message builder's tests."""
import base64
import email
import email.policy
import json
import sys

raw = sys.stdin.buffer.read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
defects = [type(d).__name__ for d in msg.defects]
body_part = msg.get_body(preferencelist=("plain",))
attachments = []
for part in msg.iter_attachments():
    defects += [type(d).__name__ for d in part.defects]
    attachments.append({
        "filename": part.get_filename(),
        "type": part.get_content_type(),
        "data": base64.b64encode(part.get_payload(decode=True)).decode(),
    })
if body_part is not None:
    defects += [type(d).__name__ for d in body_part.defects]
json.dump({
    "from": str(msg["From"]),
    "from_name": msg["From"].addresses[0].display_name,
    "from_addr": msg["From"].addresses[0].addr_spec,
    "to": [a.addr_spec for a in msg["To"].addresses],
    "subject": str(msg["Subject"]),
    "date_ok": msg["Date"] is not None and msg["Date"].datetime is not None,
    "message_id": str(msg["Message-ID"]),
    "body": body_part.get_content() if body_part is not None else None,
    "attachments": attachments,
    "defects": defects,
}, sys.stdout)
