#!/usr/bin/env python3
"""Oracle for the ACME server's JWS reading: for each algorithm, a fresh key
of python3-cryptography signs a flattened JWS; printed as JSON with the key's
RFC 7638 thumbprint computed here."""
import base64, hashlib, json

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa, utils


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def integer(value):
    return b64(value.to_bytes((value.bit_length() + 7) // 8, "big"))


out = []
for alg in ["RS256", "PS256", "ES256", "ES384"]:
    if alg.startswith("RS") or alg.startswith("PS"):
        key = rsa.generate_private_key(65537, 2048)
        n = key.public_key().public_numbers()
        jwk = {"e": integer(n.e), "kty": "RSA", "n": integer(n.n)}
    else:
        curve, size = (ec.SECP256R1(), 32) if alg == "ES256" else (ec.SECP384R1(), 48)
        key = ec.generate_private_key(curve)
        n = key.public_key().public_numbers()
        jwk = {"crv": "P-256" if size == 32 else "P-384", "kty": "EC",
               "x": b64(n.x.to_bytes(size, "big")), "y": b64(n.y.to_bytes(size, "big"))}
    thumb = b64(hashlib.sha256(json.dumps(jwk, sort_keys=True, separators=(",", ":")).encode()).digest())
    protected = b64(json.dumps({"alg": alg, "jwk": jwk, "nonce": "abc",
                                "url": "https://acme.test/acme/new-account"}).encode())
    payload = b64(b'{"termsOfServiceAgreed": true}')
    data = f"{protected}.{payload}".encode()
    if alg == "RS256":
        sig = key.sign(data, padding.PKCS1v15(), hashes.SHA256())
    elif alg == "PS256":
        sig = key.sign(data, padding.PSS(padding.MGF1(hashes.SHA256()), 32), hashes.SHA256())
    else:
        h = hashes.SHA256() if alg == "ES256" else hashes.SHA384()
        r, s = utils.decode_dss_signature(key.sign(data, ec.ECDSA(h)))
        sig = r.to_bytes(size, "big") + s.to_bytes(size, "big")
    out.append({"alg": alg, "thumbprint": thumb,
                "jws": {"protected": protected, "payload": payload, "signature": b64(sig)}})
print(json.dumps(out))
