"""What the service lets pages of other origins read (CORS), and the service over https."""

import json
import os
import shutil
import ssl
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request

import support

LAUNCHER_PAGES = "qrc:"
SHOP = "http://shop.example"


class CorsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = support.Service(["--allow-origin", SHOP])

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def cors(self, origin, path="/app/getUserInfo?authToken=demotoken10001"):
        headers = {"Origin": origin} if origin else {}
        status, answer, _ = self.service.get(path, headers)
        self.assertEqual(status, 200)
        return answer

    def test_allowed_origins_are_answered_with_their_own_name(self):
        for origin in (LAUNCHER_PAGES, SHOP):
            with self.subTest(origin=origin):
                answer = self.cors(origin)
                self.assertEqual(answer.get("access-control-allow-origin"), origin)
                self.assertIn("Origin", answer.get("vary", ""))

    def test_any_other_origin_gets_no_header(self):
        for origin in ("http://127.0.0.1:1", "null", "http://evil.example", "qrc://x", None):
            with self.subTest(origin=origin):
                answer = self.cors(origin)
                self.assertNotIn("access-control-allow-origin", answer)

    def test_pages_hand_other_origins_only_their_origin(self):
        status, answer, _ = self.service.get("/app/gameLaucher?authToken=demotoken10001&productCode=x")
        self.assertEqual(status, 200)
        self.assertEqual(answer.get("referrer-policy"), "strict-origin-when-cross-origin")

    def test_preflight_follows_the_same_rule(self):
        status, answer, _ = self.service.request("OPTIONS", "/app/getPcBoxMessage",
                                                 {"Origin": "http://evil.example"})
        self.assertEqual(status, 204)
        self.assertNotIn("access-control-allow-origin", answer)
        status, answer, _ = self.service.request("OPTIONS", "/app/getPcBoxMessage", {"Origin": LAUNCHER_PAGES})
        self.assertEqual(answer.get("access-control-allow-origin"), LAUNCHER_PAGES)

    def test_by_default_only_the_launchers_pages_are_answered(self):
        plain = support.Service()
        try:
            _, answer, _ = plain.get("/api/catalogue", {"Origin": LAUNCHER_PAGES})
            self.assertEqual(answer.get("access-control-allow-origin"), LAUNCHER_PAGES)
            _, answer, _ = plain.get("/api/catalogue", {"Origin": SHOP})
            self.assertNotIn("access-control-allow-origin", answer)
        finally:
            plain.stop()


@unittest.skipUnless(shutil.which("openssl"), "openssl is not installed")
class HttpsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.cert = os.path.join(cls.dir.name, "cert.pem")
        key = os.path.join(cls.dir.name, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                        "-out", cls.cert, "-days", "2", "-subj", "/CN=127.0.0.1"],
                       check=True, capture_output=True)
        cls.service = support.Service(["--tls-cert", cls.cert, "--tls-key", key])

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.dir.cleanup()

    def test_serves_https_with_its_addresses(self):
        self.assertTrue(self.service.base.startswith("https://127.0.0.1:"))
        context = ssl.create_default_context(cafile=self.cert)
        context.check_hostname = False
        with urllib.request.urlopen(self.service.base + "/api/catalogue", context=context, timeout=30) as r:
            catalogue = json.loads(r.read().decode("utf-8"))
        self.assertTrue(catalogue["launcher"]["url"].startswith(self.service.base + "/download/"))

    def test_a_client_that_does_not_trust_the_certificate_is_refused(self):
        with self.assertRaises(urllib.error.URLError) as caught:
            urllib.request.urlopen(self.service.base + "/api/catalogue", timeout=30)
        self.assertIsInstance(caught.exception.reason, ssl.SSLCertVerificationError)
        # The service keeps serving after a refused handshake.
        context = ssl.create_default_context(cafile=self.cert)
        context.check_hostname = False
        with urllib.request.urlopen(self.service.base + "/api/catalogue", context=context, timeout=30) as r:
            self.assertEqual(r.status, 200)


if __name__ == "__main__":
    unittest.main()
