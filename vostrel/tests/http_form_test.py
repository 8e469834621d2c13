"""The form capture: answers, the record file's bytes after each case, hostile values."""
import fcntl
import os
import re
import signal
import socket
import subprocess
import time
import unittest

from vostrel_harness import AnswerReader, Host, HostTest, closed_by_server, read_answer, read_until_close

STAMP = rb"\d{8} \d{6} "
FORM = b"/cgi-bin/cgifrm1.exe"


def post(body, path=FORM, extra=b""):
    return (b"POST " + path + b" HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            b"Content-Length: " + str(len(body)).encode() + b"\r\n" + extra + b"\r\n" + body)


def page(status, body):
    return (b"HTTP/1.1 " + status + b"\r\nContent-Type: text/html\r\nContent-Length: " + str(len(body)).encode()
            + b"\r\nConnection: close\r\n\r\n" + body)


def answer_page(shown):
    return page(b"200 OK", b"<HTML><HEAD><TITLE>ICS Vostreler Demo</TITLE></HEAD>\r\n<BODY><H2>Your data has been "
                b"recorded:</H2>\r\n<P>" + shown + b"</P></BODY></HTML>\r\n")


def not_recorded_page(shown):
    return page(b"500 Internal Server Error",
                b"<HTML><HEAD><TITLE>ICS Vostreler Demo</TITLE></HEAD>\r\n<BODY><H2>Your data has NOT been "
                b"recorded:</H2>\r\n<P>" + shown + b"</P><P>The server could not write its record file.</P>"
                b"</BODY></HTML>\r\n")


class Form(HostTest):
    files = {"index.htm": b"x", "cgi-bin/other.exe": b"other"}

    def setUp(self):
        if os.path.exists(self.host.record):
            os.remove(self.host.record)

    def assertRecorded(self, *values):
        data = self.host.record_bytes()
        self.assertIsNotNone(data, "no record file")
        lines = data.split(b"\r\n")
        self.assertEqual(lines[-1], b"", "the file ends with a line end")
        self.assertEqual(len(lines) - 1, len(values), data)
        for line, value in zip(lines, values):
            self.assertRegex(line, STAMP + re.escape(value) + rb"\Z")
            self.assertNotIn(b"\n", line)

    def test_decoding_table(self):
        # (posted body, recorded "first.last", shown in the answer page)
        cases = [(b"FirstName=Li&LastName=Lei", b"Li.Lei", b"Li.Lei"),
                 (b"FirstName=Li", b"Li.", b"Li."),
                 (b"LastName=Lei", b".Lei", b".Lei"),
                 (b"FirstName=Li+Ming&LastName=%41%42", b"Li Ming.AB", b"Li Ming.AB"),
                 (b"firstname=lower&LASTNAME=UPPER", b"lower.UPPER", b"lower.UPPER"),
                 (b"FirstNameX=prefix&FirstName=exact", b"prefix.", b"prefix."),
                 (b"FirstName=%B3%C9%BC%A8&LastName=%C0%EE", b"\xb3\xc9\xbc\xa8.\xc0\xee", b"\xb3\xc9\xbc\xa8.\xc0\xee"),
                 (b"FirstName=%3Cb%3E&LastName=%22%26", b"<b>.\"&", b"&lt;b&gt;.&quot;&amp;"),
                 (b"FirstName=%zz&LastName=50%", b"%zz.50%", b"%zz.50%")]
        recorded = []
        for body, record, shown in cases:
            with self.subTest(body=body):
                out = self.host.exchange(post(body))
                self.assertEqual(out, answer_page(shown + b"@127.0.0.1"))
                recorded.append(record + b"@127.0.0.1")
                self.assertRecorded(*recorded)

    def test_curl_post(self):
        out = subprocess.run(["curl", "-s", "--max-time", "10", "--data-raw", "FirstName=Li&LastName=Lei",
                              "http://127.0.0.1:%d/cgi-bin/cgifrm1.exe" % self.host.port],
                             capture_output=True, check=True).stdout
        self.assertIn(b"<P>Li.Lei@127.0.0.1</P></BODY></HTML>\r\n", out)
        self.assertRecorded(b"Li.Lei@127.0.0.1")

    def test_line_breaks_never_split_a_record(self):
        out = self.host.exchange(post(b"FirstName=a%0D%0AFAKE+LINE&LastName=b%0Ac%0Dd"))
        self.assertTrue(out.startswith(b"HTTP/1.1 200 OK"))
        self.assertRecorded(b"a  FAKE LINE.b c d@127.0.0.1")

    def test_nul_bytes_raw_or_encoded_become_spaces(self):
        out = self.host.exchange(post(b"FirstName=a%00b&LastName=c\x00d\x00"))
        self.assertEqual(out, answer_page(b"a b.c d @127.0.0.1"))
        self.assertRecorded(b"a b.c d @127.0.0.1")

    def test_byte_by_byte(self):
        request = post(b"FirstName=Slow&LastName=Poke")
        with self.host.connect() as s:
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for i in range(len(request)):
                s.sendall(request[i:i + 1])
                if i % 16 == 0:
                    time.sleep(0.002)
            self.assertEqual(read_until_close(s), answer_page(b"Slow.Poke@127.0.0.1"))
        self.assertRecorded(b"Slow.Poke@127.0.0.1")

    def test_excess_bytes_are_dropped_and_recorded_once(self):
        body = b"FirstName=A&LastName=B"
        request = post(body)[:-len(body)] + body + b"&FirstName=EXCESS" * 100
        with self.host.connect() as s:
            s.sendall(request)
            self.assertEqual(read_until_close(s), answer_page(b"A.B@127.0.0.1"))
        self.assertRecorded(b"A.B@127.0.0.1")

    def test_the_form_address_is_matched_decoded(self):
        recorded = []
        for path in (b"/cgi-bin/cgifrm1%2Eexe", b"/CGI-BIN/CgiFrm1.EXE", b"/cgi%2dbin/cgifrm1.exe"):
            with self.subTest(path=path):
                self.assertEqual(self.host.exchange(post(b"FirstName=Enc", path)), answer_page(b"Enc.@127.0.0.1"))
                recorded.append(b"Enc.@127.0.0.1")
                self.assertRecorded(*recorded)

    def test_other_paths_get_not_found_and_record_nothing(self):
        for path in (b"/cgi-bin/other.exe", b"/cgi-bin/cgifrm1.exe2", b"/index.htm", b"/time.htm",
                     b"/cgi-bin%2Fcgifrm1.exe", b"/cgi-bin/cgifrm1.exe%00", b"/x/../cgi-bin/cgifrm1.exe"):
            with self.subTest(path=path):
                with self.host.connect() as s:
                    s.sendall(post(b"FirstName=X", path))
                    head, _ = read_answer(s)
                    self.assertTrue(head.startswith(b"HTTP/1.1 404 Not Found\r\n"))
                    self.assertTrue(closed_by_server(s))
        self.assertIsNone(self.host.record_bytes())

    def test_client_gone_before_the_body_ends_records_nothing(self):
        with self.host.connect() as s:
            s.sendall(post(b"FirstName=Gone&LastName=Away")[:-5])
        time.sleep(0.3)
        self.assertEqual(self.host.exchange(b"GET /index.htm HTTP/1.0\r\n\r\n")[-1:], b"x")
        self.assertIsNone(self.host.record_bytes())

    def assertReported(self, reason, shown):
        """The host's standard error names the reason, the record file and the lost line."""
        report = self.host.stderr_line("表单提交".encode())
        self.assertIsNotNone(report, "nothing reported")
        self.assertRegex(report.decode("utf-8"), "^vostrel-host: 表单提交未能记录（" + re.escape(reason) + "）："
                         + re.escape(self.host.record) + "：" + STAMP.decode() + re.escape(shown) + "$")

    def test_unrecordable_submission_gets_an_error_page_and_is_reported_to_the_host(self):
        # (how the record file is kept from being written, the reason reported)
        def locked():
            held = open(self.host.record, "wb")
            fcntl.flock(held, fcntl.LOCK_EX)
            return held.close
        def folder_in_its_place():   # root ignores permissions; a folder cannot be appended to
            os.mkdir(self.host.record)
            return lambda: os.rmdir(self.host.record)
        for block, reason, left in ((locked, "文件被其他程序锁定", b""), (folder_in_its_place, "EISDIR", None)):
            with self.subTest(reason=reason):
                if os.path.isfile(self.host.record):
                    os.remove(self.host.record)
                release = block()
                try:
                    out = self.host.exchange(post(b"FirstName=Li&LastName=%3CLei%3E"))
                finally:
                    release()
                self.assertEqual(out, not_recorded_page(b"Li.&lt;Lei&gt;@127.0.0.1"))
                self.assertReported(reason, "Li.<Lei>@127.0.0.1")
                self.assertEqual(self.host.record_bytes(), left)
                self.host.exchange(post(b"FirstName=After"))
                self.assertRecorded(b"After.@127.0.0.1")


class RecordBesideTheHost(unittest.TestCase):
    def test_record_file_lies_beside_the_host_not_the_library(self):
        host = Host({"index.htm": b"x"}, library_beside=False)
        try:
            host.exchange(post(b"FirstName=Where"))
            self.assertRegex(host.record_bytes(), STAMP + rb"Where\.@127\.0\.0\.1\r\n\Z")
            self.assertFalse(os.path.exists(os.path.join(host.lib_dir, "CgiFrm1.txt")))
            host.exchange(post(b"FirstName=Again"))
            self.assertEqual(host.record_bytes().count(b"\r\n"), 2, "appended, not replaced")
        finally:
            self.assertEqual(host.stop(signal.SIGINT), 0)


if __name__ == "__main__":
    unittest.main()
