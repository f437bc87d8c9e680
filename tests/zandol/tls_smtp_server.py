"""A loopback SMTP server with TLS (aiosmtpd), for the mail sender's tests.
Arguments: certificate file, key file, output file, and the mode: "starttls"
(plain connection, STARTTLS required before mail) or "implicit" (TLS from
the first byte). Prints its port, then writes each accepted message as JSON
(envelope, whether TLS was on, base64 content) to the output file."""
import asyncio
import base64
import json
import ssl
import sys

from aiosmtpd.smtp import SMTP

cert, key, out, mode = sys.argv[1:5]


class Handler:
    async def handle_DATA(self, server, session, envelope):
        with open(out, "w") as f:
            json.dump({
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "tls": session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None,
                "content": base64.b64encode(envelope.original_content).decode(),
            }, f)
        return "250 OK"


async def main():
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    loop = asyncio.get_running_loop()
    if mode == "implicit":
        server = await loop.create_server(
            lambda: SMTP(Handler(), hostname="localhost"), "127.0.0.1", 0, ssl=context)
    else:
        server = await loop.create_server(
            lambda: SMTP(Handler(), require_starttls=True, tls_context=context, hostname="localhost"),
            "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
