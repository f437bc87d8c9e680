"""A loopback FTP server (pyftpdlib) for the update tests. Arguments: root
folder, user, password. Prints its port, then serves read-only until it is
killed."""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password = sys.argv[1:4]
logging.basicConfig(level=logging.ERROR)
logging.getLogger("pyftpdlib").setLevel(logging.ERROR)

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elr")


class Handler(FTPHandler):
    pass


Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0.1  # answer a wrong password at once
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
