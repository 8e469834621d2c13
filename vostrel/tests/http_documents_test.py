"""Documents, the time page, keep-alive and traversal, with curl, http.client and raw sockets."""
import datetime
import hashlib
import http.client
import os
import re
import socket
import subprocess
import threading
import time
import unittest

from vostrel_harness import AnswerReader, Host, HostTest, closed_by_server, read_answer

INDEX = b"<html><body>index</body></html>\n"
BIG = os.urandom(3 * 1024 * 1024 + 17)


def not_found(version, path, connection=None):
    body = (b"<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY><H1>404 Not Found</H1>The requested URL "
            + path + b" was not found on this server.<P></BODY></HTML>\r\n")
    head = version + b" 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " + str(len(body)).encode() + b"\r\n"
    if connection:
        head += b"Connection: " + connection + b"\r\n"
    return head + b"\r\n" + body


class Documents(HostTest):
    files = {"index.htm": INDEX, "sub/index.htm": b"sub index", "sub/index.html": b"not this",
             "pic.GIF": b"GIF89a", "a.jpeg": b"jpeg", "notes.txt": b"notes", "data.bin": b"\x00\x01",
             "big.bin": BIG, "my file.htm": b"spaced", "\xb3\xc9\xbc\xa8.htm".encode("latin-1"): b"gbk name"}

    def curl(self, *args):
        return subprocess.run(["curl", "-s", "--max-time", "10"] + list(args), capture_output=True, check=True).stdout

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.host.port, path)

    def test_get_with_curl(self):
        out = self.curl("-i", self.url("/"))
        self.assertEqual(out, b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n" % len(INDEX) + INDEX)

    def test_content_types_and_default_documents(self):
        cases = [("/pic.GIF", "image/gif", b"GIF89a"), ("/a.jpeg", "image/jpeg", b"jpeg"),
                 ("/notes.txt", "text/plain", b"notes"), ("/data.bin", "application/binary", b"\x00\x01"),
                 ("/sub/", "text/html", b"sub index"), ("/index.htm?q=1", "text/html", INDEX),
                 ("/my%20file.htm", "text/html", b"spaced"), ("/%B3%C9%BC%A8.htm", "text/html", b"gbk name")]
        conn = http.client.HTTPConnection("127.0.0.1", self.host.port, timeout=5)
        for path, ctype, body in cases:
            with self.subTest(path=path):
                conn.request("GET", path)
                r = conn.getresponse()
                self.assertEqual((r.status, r.getheader("Content-Type"), r.read()), (200, ctype, body))
        conn.close()

    def test_head_sends_the_header_alone(self):
        out = self.curl("-I", self.url("/index.htm"))
        self.assertEqual(out, b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n" % len(INDEX))
        with self.host.connect() as s:   # HEAD then GET on one connection: no stray body between
            s.sendall(b"HEAD /nothing HTTP/1.1\r\n\r\nGET /notes.txt HTTP/1.1\r\n\r\n")
            reader = AnswerReader(s)
            head, _ = reader.answer(head_request=True)
            self.assertTrue(head.startswith(b"HTTP/1.1 404 Not Found\r\n"))
            head, body = reader.answer()
            self.assertEqual(body, b"notes")

    def test_not_found_is_exact_and_escaped(self):
        cases = [(b"/missing.htm", b"/missing.htm"), (b"/sub", b"/sub"),
                 (b"/%3Cscript%3E", b"/%3Cscript%3E"), (b"/<b>&\"x\"", b"/&lt;b&gt;&amp;&quot;x&quot;")]
        for path, shown in cases:
            with self.subTest(path=path):
                out = self.host.exchange(b"GET " + path + b" HTTP/1.1\r\nConnection: close\r\n\r\n")
                self.assertEqual(out, not_found(b"HTTP/1.1", shown, b"close"))
        out = self.host.exchange(b"GET /missing HTTP/1.0\r\n\r\n")
        self.assertEqual(out, not_found(b"HTTP/1.0", b"/missing"))

    def test_other_methods_get_not_found_and_close(self):
        for method in (b"PUT", b"DELETE", b"OPTIONS", b"BREW"):
            with self.subTest(method=method):
                with self.host.connect() as s:
                    s.sendall(method + b" /index.htm HTTP/1.1\r\n\r\n")
                    head, body = read_answer(s)
                    self.assertTrue(head.startswith(b"HTTP/1.1 404 Not Found\r\n"))
                    self.assertIn(b"Connection: close\r\n", head)
                    self.assertTrue(closed_by_server(s))

    def test_time_page(self):
        for path in ("/time.htm", "/TIME.HTM", "/time.htm?x=1"):
            with self.subTest(path=path):
                out = self.curl("-i", self.url(path))
                m = re.fullmatch(rb"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: (\d+)\r\n\r\n"
                                 rb"(<HTML><HEAD><TITLE>ICS Vostreler Demo</TITLE></HEAD>\r\n<BODY><H2>Time at server side:"
                                 rb"</H2>\r\n<P>([^<]*\d\d:\d\d:\d\d[^<]*)</P>\r\n</BODY></HTML>\r\n)", out)
                self.assertIsNotNone(m, out)
                self.assertEqual(int(m.group(1)), len(m.group(2)))

    def test_time_page_is_never_a_file_but_head_is(self):
        path = os.path.join(self.host.www, "time.htm")
        with open(path, "wb") as f:
            f.write(b"a file called time.htm")
        try:
            # The address is matched on the decoded path: every spelling of it is the page.
            for spelling in (b"/time.htm", b"/time%2Ehtm", b"/TIME%2ehtm", b"/tim%65.htm", b"time.htm"):
                with self.subTest(spelling=spelling):
                    out = self.host.exchange(b"GET " + spelling + b" HTTP/1.0\r\n\r\n")
                    self.assertIn(b"Time at server side", out)
            self.assertIn(b"Content-Length: 22\r\n", self.curl("-I", self.url("/time.htm")))
            self.assertIn(b"Content-Length: 22\r\n", self.curl("-I", self.url("/time%2Ehtm")))
        finally:
            os.remove(path)
        self.assertTrue(self.curl("-I", self.url("/time.htm")).startswith(b"HTTP/1.1 404"))
        # Spellings that decode to no document name are not the page either.
        for refused in (b"/time.htm%00", b"/%2Ftime.htm", b"/x/../time.htm"):
            with self.subTest(refused=refused):
                out = self.host.exchange(b"GET " + refused + b" HTTP/1.0\r\n\r\n")
                self.assertTrue(out.startswith(b"HTTP/1.0 404 Not Found\r\n"), out)

    def test_a_name_with_a_percent_sign_is_reached_encoded_or_not(self):
        for spelling in ("/100%25.htm", "/100%.htm", "/50%off.htm"):
            with self.subTest(spelling=spelling):
                name = spelling.replace("%25", "%")[1:]
                with open(os.path.join(self.host.www, name), "wb") as f:
                    f.write(b"percent")
                try:
                    self.assertEqual(self.curl(self.url(spelling)), b"percent")
                finally:
                    os.remove(os.path.join(self.host.www, name))

    def test_a_changed_document_is_served_fresh(self):
        path = os.path.join(self.host.www, "changing.txt")
        # Past 64 KiB a document is kept as an open file, not in memory: both must notice.
        for content in (b"first", b"other", b"longer content", b"x" * 100000, b"y" * 100000, b"short", b"z" * 70000):
            with open(path, "wb") as f:
                f.write(content)
            self.assertEqual(self.curl(self.url("/changing.txt")), content)
        os.remove(path)
        self.assertTrue(self.curl("-I", self.url("/changing.txt")).startswith(b"HTTP/1.1 404"))

    def test_big_document_streams_whole(self):
        out = subprocess.run(["curl", "-s", "--max-time", "20", self.url("/big.bin")], capture_output=True).stdout
        self.assertEqual(hashlib.sha256(out).digest(), hashlib.sha256(BIG).digest())

    def test_a_reader_that_pauses_gets_the_big_document_whole(self):
        with self.host.connect(timeout=20, receive_buffer=4096) as s:
            s.sendall(b"GET /big.bin HTTP/1.1\r\n\r\nGET /notes.txt HTTP/1.1\r\n\r\n")
            time.sleep(0.5)   # the kernel's buffers fill; the server must keep the rest, not drop it
            reader = AnswerReader(s)
            self.assertEqual(hashlib.sha256(reader.answer()[1]).digest(), hashlib.sha256(BIG).digest())
            self.assertEqual(reader.answer()[1], b"notes")

    def test_a_client_that_ends_its_side_still_gets_every_answer(self):
        for requests in ([b"GET /notes.txt HTTP/1.1\r\n\r\n"], [b"GET /notes.txt HTTP/1.1\r\n\r\n"] * 3,
                         [b"GET /big.bin HTTP/1.1\r\n\r\n", b"GET /notes.txt HTTP/1.1\r\n\r\n"]):
            with self.subTest(count=len(requests)), self.host.connect(timeout=20, receive_buffer=4096) as s:
                s.sendall(b"".join(requests))
                s.shutdown(socket.SHUT_WR)
                reader = AnswerReader(s)
                bodies = [reader.answer()[1] for _ in requests]
                self.assertEqual(bodies[-1], b"notes")
                self.assertEqual(len(bodies[0]), len(BIG) if b"big" in requests[0] else 5)
                self.assertTrue(reader.closed())

    def test_keep_alive_rules(self):
        # (request, the connection stays open, extra header expected)
        cases = [(b"GET /notes.txt HTTP/1.1\r\n\r\n", True, None),
                 (b"GET /notes.txt HTTP/1.1\r\nConnection: close\r\n\r\n", False, b"Connection: close"),
                 (b"GET /notes.txt HTTP/1.0\r\n\r\n", False, None),
                 (b"GET /notes.txt HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", True, b"Connection: keep-alive"),
                 (b"GET /missing HTTP/1.1\r\n\r\n", True, None),
                 (b"GET /time.htm HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", True, b"Connection: keep-alive")]
        for request, stays, extra in cases:
            with self.subTest(request=request):
                with self.host.connect() as s:
                    s.sendall(request)
                    head, _ = read_answer(s)
                    if extra:
                        self.assertIn(extra + b"\r\n", head)
                    else:
                        self.assertNotIn(b"Connection:", head)
                    if stays:
                        s.sendall(b"GET /notes.txt HTTP/1.1\r\n\r\n")
                        self.assertEqual(read_answer(s)[1], b"notes")
                    else:
                        self.assertTrue(closed_by_server(s))

    def test_many_requests_on_one_connection_and_pipelined(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.host.port, timeout=5)
        for _ in range(50):
            conn.request("GET", "/notes.txt")
            self.assertEqual(conn.getresponse().read(), b"notes")
        conn.close()
        with self.host.connect() as s:
            s.sendall(b"GET /notes.txt HTTP/1.1\r\n\r\n" * 20 + b"GET /index.htm HTTP/1.1\r\nConnection: close\r\n\r\n")
            reader = AnswerReader(s)
            for _ in range(20):
                self.assertEqual(reader.answer()[1], b"notes")
            self.assertEqual(reader.answer()[1], INDEX)
            self.assertTrue(reader.closed())

    def test_thousands_of_pipelined_requests(self):
        count = 5000
        with self.host.connect(timeout=20) as s:
            sender = threading.Thread(target=s.sendall, args=(b"GET /notes.txt HTTP/1.1\r\n\r\n" * count,))
            sender.start()
            reader = AnswerReader(s)
            for _ in range(count):
                self.assertEqual(reader.answer()[1], b"notes")
            sender.join()
        self.assertEqual(self.curl(self.url("/notes.txt")), b"notes")

    def test_200_connections_at_once(self):
        sockets = [self.host.connect(timeout=10) for _ in range(200)]
        try:
            for s in sockets:
                s.sendall(b"GET /index.htm HTTP/1.1\r\n\r\n")
            for s in sockets:
                head, body = read_answer(s)
                self.assertTrue(head.startswith(b"HTTP/1.1 200 OK"))
                self.assertEqual(body, INDEX)
        finally:
            for s in sockets:
                s.close()


MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


class TimeText(unittest.TestCase):
    """The time page's text is the system's short date and long time, without a time zone."""

    def test_exact_text_under_several_locales(self):
        def twelve_hour(t):
            return "%d:%02d:%02d %s" % (t.hour % 12 or 12, t.minute, t.second, "AM" if t.hour < 12 else "PM")
        cases = [("C.UTF-8", lambda t: "%d %s %d %02d:%02d:%02d" % (t.day, MONTHS[t.month - 1], t.year, t.hour,
                                                                   t.minute, t.second)),
                 ("zh_CN.UTF-8", lambda t: "%d/%d/%d %02d:%02d:%02d" % (t.year, t.month, t.day, t.hour, t.minute,
                                                                       t.second)),
                 ("en_US.UTF-8", lambda t: "%d/%d/%02d %s" % (t.month, t.day, t.year % 100, twelve_hour(t)))]
        for locale, expected in cases:
            with self.subTest(locale=locale):
                host = Host(locale=locale)
                try:
                    before = datetime.datetime.now()
                    out = host.exchange(b"GET /time.htm HTTP/1.0\r\n\r\n")
                    after = datetime.datetime.now()
                finally:
                    self.assertEqual(host.stop(), 0)
                shown = re.search(rb"<P>(.*)</P>", out).group(1).decode("ascii")
                moments = {expected(before + datetime.timedelta(seconds=s))
                           for s in range(int((after - before).total_seconds()) + 2)}
                self.assertIn(shown, moments)


class Traversal(HostTest):
    files = {"index.htm": INDEX, "inside/a.txt": b"inside"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        tmp = cls.host.tmp
        with open(os.path.join(tmp, "secret.txt"), "wb") as f:
            f.write(b"SECRET")
        os.symlink(os.path.join(tmp, "secret.txt"), os.path.join(cls.host.www, "link-out.txt"))
        os.symlink("..", os.path.join(cls.host.www, "up"))
        os.symlink("inside/a.txt", os.path.join(cls.host.www, "link-in.txt"))

    def test_every_spelling_gets_not_found(self):
        secret = os.path.join(self.host.tmp, "secret.txt").encode()
        paths = [b"/../secret.txt", b"/inside/../../secret.txt", b"/%2e%2e/secret.txt", b"/%2E%2E/secret.txt",
                 b"/.%2e/secret.txt", b"/%2e./secret.txt", b"/..%2fsecret.txt", b"/%2e%2e%2fsecret.txt",
                 b"/..\\secret.txt", b"/..%5csecret.txt", b"/inside\\..\\..\\secret.txt", b"..",
                 b"../secret.txt", b"/" + secret, b"/%2F" + secret[1:], b"//" + secret[1:], secret,
                 b"/index.htm%00.txt", b"/index.htm%00", b"/link-out.txt", b"/up/secret.txt",
                 b"/./index.htm", b"/inside/./a.txt", b"http://x/../secret.txt",
                 b"/%252e%252e/secret.txt", b"/%c0%ae%c0%ae/secret.txt"]
        for path in paths:
            with self.subTest(path=path):
                out = self.host.exchange(b"GET " + path + b" HTTP/1.0\r\n\r\n")
                self.assertTrue(out.startswith(b"HTTP/1.0 404 Not Found\r\n"), out[:200])
                self.assertNotIn(b"SECRET", out)

    def test_a_served_file_replaced_by_a_link_out_is_refused(self):
        path = os.path.join(self.host.www, "swap.txt")
        with open(path, "wb") as f:
            f.write(b"inside")
        self.assertTrue(self.host.exchange(b"GET /swap.txt HTTP/1.0\r\n\r\n").endswith(b"\r\n\r\ninside"))
        os.remove(path)
        os.symlink(os.path.join(self.host.tmp, "secret.txt"), path)
        out = self.host.exchange(b"GET /swap.txt HTTP/1.0\r\n\r\n")
        self.assertTrue(out.startswith(b"HTTP/1.0 404 Not Found\r\n"), out)

    def test_links_inside_still_serve(self):
        self.assertTrue(self.host.exchange(b"GET /link-in.txt HTTP/1.0\r\n\r\n").endswith(b"\r\n\r\ninside"))


if __name__ == "__main__":
    unittest.main()
