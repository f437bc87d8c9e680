"""A plain loopback SMTP server (aiosmtpd) for the export manager's e-mail
tests. Argument: the output file. Prints its port, then appends one JSON
line per accepted message: the recipients and each attachment's file name
and base64 content. A recipient whose local part is "refused" is refused
with "550 5.1.1 mailbox unavailable"."""
import asyncio
import base64
import email
import email.policy
import json
import sys

from aiosmtpd.smtp import SMTP

out = sys.argv[1]


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0] == "refused":
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        attachments = [{"name": part.get_filename(),
                        "content": base64.b64encode(part.get_payload(decode=True)).decode()}
                       for part in message.walk() if part.get_filename()]
        with open(out, "a") as f:
            f.write(json.dumps({"rcpt_tos": envelope.rcpt_tos, "subject": str(message["subject"]),
                                "attachments": attachments}) + "\n")
        return "250 OK"


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Handler(), hostname="localhost"), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
