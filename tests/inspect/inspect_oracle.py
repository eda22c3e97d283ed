# What python3-cryptography reads in certificate and request files, in the
# shape of the inspector's structured value (`certivane-cli show --json`):
# one run over every path on the command line, one JSON list entry per path
# holding one entry per certificate (PEM blocks in order, or one DER
# certificate), or the request. The first argument is "now" in seconds
# since 1970 (UTC), which decides days_left and state.
import base64, binascii, datetime, ipaddress, json, re, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec, ed448, ed25519, rsa

SHORT = {'2.5.4.3': 'CN', '2.5.4.7': 'L', '2.5.4.8': 'ST', '2.5.4.10': 'O', '2.5.4.11': 'OU',
         '2.5.4.6': 'C', '2.5.4.9': 'STREET', '0.9.2342.19200300.100.1.25': 'DC',
         '0.9.2342.19200300.100.1.1': 'UID'}
STRING_TYPES = {'UTF8String': 'UTF8String', 'PrintableString': 'PrintableString',
                'IA5String': 'IA5String', 'T61String': 'TeletexString', 'BMPString': 'BMPString',
                'UniversalString': 'UniversalString', 'NumericString': 'NumericString',
                'VisibleString': 'VisibleString'}
ENCODINGS = {'UTF8String': 'utf-8', 'PrintableString': 'ascii', 'IA5String': 'ascii',
             'T61String': 'latin-1', 'BMPString': 'utf-16-be', 'UniversalString': 'utf-32-be',
             'NumericString': 'ascii', 'VisibleString': 'ascii'}
CURVES = {'secp256r1': 'P-256', 'secp384r1': 'P-384', 'secp521r1': 'P-521', 'secp224r1': 'P-224',
          'secp256k1': 'secp256k1', 'brainpoolP256r1': '1.3.36.3.3.2.8.1.1.7',
          'brainpoolP384r1': '1.3.36.3.3.2.8.1.1.11', 'brainpoolP512r1': '1.3.36.3.3.2.8.1.1.13'}


def der_length(n):
    if n < 0x80:
        return bytes([n])
    digits = n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([0x80 | len(digits)]) + digits


def escape(val):
    # RFC 4514 section 2.4, as the library writes it.
    if not val:
        return ''
    for c in ['\\', '"', '+', ',', ';', '<', '>']:
        val = val.replace(c, '\\' + c)
    val = val.replace('\0', '\\00')
    if val[0] == '#' or (val[0] == ' ' and len(val) > 1):
        val = '\\' + val
    if val[-1] == ' ':
        val = val[:-1] + '\\ '
    return val


def attribute_value(a):
    if isinstance(a.value, str):
        return a.value
    return None


def rfc4514_part(a):
    dotted = a.oid.dotted_string
    if dotted in SHORT:
        return SHORT[dotted] + '=' + escape(a.value)
    if not isinstance(a.value, str):
        return None
    content = a.value.encode(ENCODINGS[a._type.name])
    whole = bytes([a._type.value]) + der_length(len(content)) + content
    return dotted + '=#' + whole.hex()


def name(n):
    attributes = []
    parts = []
    multi = False
    for index, rdn in enumerate(n.rdns):
        members = list(rdn)
        multi = multi or len(members) > 1
        for a in members:
            attributes.append({'oid': a.oid.dotted_string, 'value': attribute_value(a),
                               'string_type': STRING_TYPES.get(a._type.name),
                               'rdn': index})
        parts.append('+'.join(str(rfc4514_part(a)) for a in members))
    # The library keeps no order inside a multi-valued RDN: such strings and
    # attribute lists are compared sorted.
    return {'rfc4514': ','.join(reversed(parts)), 'attributes': attributes, 'multi_valued': multi}


def ip_text(v):
    if isinstance(v, ipaddress.IPv6Address) and v.ipv4_mapped is not None:
        return '::ffff:' + str(v.ipv4_mapped)
    return str(v)


def general_name(g):
    if isinstance(g, x509.DNSName):
        return {'type': 'dns', 'value': g.value}
    if isinstance(g, x509.RFC822Name):
        return {'type': 'email', 'value': g.value}
    if isinstance(g, x509.UniformResourceIdentifier):
        return {'type': 'uri', 'value': g.value}
    if isinstance(g, x509.IPAddress):
        v = g.value
        if isinstance(v, (ipaddress.IPv4Network, ipaddress.IPv6Network)):
            return {'type': 'ip', 'value': ip_text(v.network_address) + '/' + str(v.prefixlen)}
        return {'type': 'ip', 'value': ip_text(v)}
    if isinstance(g, x509.DirectoryName):
        return {'type': 'directory', 'value': name(g.value)['rfc4514']}
    if isinstance(g, x509.RegisteredID):
        return {'type': 'registered_id', 'value': g.value.dotted_string}
    if isinstance(g, x509.OtherName):
        return {'type': 'other_name', 'value': g.type_id.dotted_string + ':' + g.value.hex()}
    return {'type': 'unknown', 'value': None}


def names(gs):
    return None if gs is None else [general_name(g) for g in gs]


KEY_USAGE = [('digital_signature', 'digitalSignature'), ('content_commitment', 'nonRepudiation'),
             ('key_encipherment', 'keyEncipherment'), ('data_encipherment', 'dataEncipherment'),
             ('key_agreement', 'keyAgreement'), ('key_cert_sign', 'keyCertSign'),
             ('crl_sign', 'cRLSign')]


def rfc3339(t):
    return t.strftime('%Y-%m-%dT%H:%M:%SZ')


def extension_value(v):
    if isinstance(v, x509.BasicConstraints):
        return {'ca': v.ca, 'path_length': v.path_length}
    if isinstance(v, x509.KeyUsage):
        out = [ours for attr, ours in KEY_USAGE if getattr(v, attr)]
        if v.key_agreement:
            if v.encipher_only:
                out.append('encipherOnly')
            if v.decipher_only:
                out.append('decipherOnly')
        return out
    if isinstance(v, x509.ExtendedKeyUsage):
        return [{'oid': o.dotted_string} for o in v]
    if isinstance(v, (x509.SubjectAlternativeName, x509.IssuerAlternativeName)):
        return names(v)
    if isinstance(v, x509.SubjectKeyIdentifier):
        return v.digest.hex()
    if isinstance(v, x509.AuthorityKeyIdentifier):
        return {'key_identifier': None if v.key_identifier is None else v.key_identifier.hex(),
                'issuer': names(v.authority_cert_issuer),
                'serial': None if v.authority_cert_serial_number is None
                else str(v.authority_cert_serial_number)}
    if isinstance(v, x509.NameConstraints):
        return {'permitted': names(v.permitted_subtrees) or [],
                'excluded': names(v.excluded_subtrees) or []}
    if isinstance(v, x509.CertificatePolicies):
        out = []
        for p in v:
            qualifiers = []
            for q in p.policy_qualifiers or []:
                if isinstance(q, str):
                    qualifiers.append({'type': 'cps', 'value': q})
                else:
                    ref = q.notice_reference
                    qualifiers.append({
                        'type': 'user_notice',
                        'organization': None if ref is None else ref.organization,
                        'notice_numbers': None if ref is None else list(ref.notice_numbers),
                        'explicit_text': q.explicit_text})
            out.append({'oid': p.policy_identifier.dotted_string, 'qualifiers': qualifiers})
        return out
    if isinstance(v, (x509.CRLDistributionPoints, x509.FreshestCRL)):
        return [{'full_name': names(d.full_name),
                 'reasons': None if d.reasons is None else sorted(r.value for r in d.reasons),
                 'crl_issuer': names(d.crl_issuer)} for d in v]
    if isinstance(v, (x509.AuthorityInformationAccess, x509.SubjectInformationAccess)):
        return [{'oid': d.access_method.dotted_string, 'location': general_name(d.access_location)}
                for d in v]
    if isinstance(v, x509.PolicyConstraints):
        return {'require_explicit_policy': v.require_explicit_policy,
                'inhibit_policy_mapping': v.inhibit_policy_mapping}
    if isinstance(v, x509.InhibitAnyPolicy):
        return v.skip_certs
    if isinstance(v, x509.PrecertificateSignedCertificateTimestamps):
        return [{'version': s.version.value, 'log_id': s.log_id.hex(),
                 'timestamp': s.timestamp.strftime('%Y-%m-%dT%H:%M:%S.') +
                 '%03dZ' % (s.timestamp.microsecond // 1000)} for s in v]
    return None  # not decoded by the library: not compared


def key(k):
    out = {'algorithm': None, 'bits': None, 'curve': None, 'modulus': None, 'exponent': None,
           'point': None}
    if isinstance(k, rsa.RSAPublicKey):
        n = k.public_numbers()
        out.update(algorithm='rsa', bits=k.key_size, modulus=format(n.n, 'x'), exponent=n.e)
    elif isinstance(k, ec.EllipticCurvePublicKey):
        out.update(algorithm='ec', bits=k.curve.key_size,
                   curve=CURVES.get(k.curve.name, k.curve.name),
                   point=k.public_bytes(serialization.Encoding.X962,
                                        serialization.PublicFormat.UncompressedPoint).hex())
    elif isinstance(k, (ed25519.Ed25519PublicKey, ed448.Ed448PublicKey)):
        out.update(algorithm='ed25519' if isinstance(k, ed25519.Ed25519PublicKey) else 'ed448',
                   point=k.public_bytes(serialization.Encoding.Raw,
                                        serialization.PublicFormat.Raw).hex())
    elif isinstance(k, dsa.DSAPublicKey):
        out.update(algorithm='dsa')
    return out


def public_key(holder):
    try:
        return key(holder.public_key())
    except Exception:  # a key the library cannot load: nothing to compare
        return None


def extensions(holder):
    out = []
    for e in holder:
        try:
            value = extension_value(e.value)
        except Exception:
            value = None
        out.append({'oid': e.oid.dotted_string, 'critical': e.critical, 'value': value})
    return out


def whole_days(seconds):
    return int(seconds / 86400) if seconds >= 0 else -int(-seconds / 86400)


def certificate(der, now):
    c = x509.load_der_x509_certificate(der)
    n = c.serial_number
    nb = c.not_valid_before.replace(tzinfo=datetime.timezone.utc).timestamp()
    na = c.not_valid_after.replace(tzinfo=datetime.timezone.utc).timestamp()
    try:
        exts = extensions(c.extensions)
        san = c.extensions.get_extension_for_class(x509.SubjectAlternativeName)
        san = names(san.value)
    except x509.ExtensionNotFound:
        san = None
    except Exception:
        exts, san = None, None
    return {
        'kind': 'certificate',
        'version': c.version.value + 1,
        'serial': {'decimal': str(n),
                   'hex': n.to_bytes(((n if n >= 0 else ~n).bit_length() // 8) + 1, 'big',
                                     signed=True).hex()},
        'signature_algorithm': {'oid': c.signature_algorithm_oid.dotted_string},
        'issuer': name(c.issuer),
        'validity': {'not_before': rfc3339(c.not_valid_before),
                     'not_after': rfc3339(c.not_valid_after),
                     'days': whole_days(int(na - nb)),
                     'state': 'not_yet_valid' if now < nb else 'expired' if now > na else 'valid',
                     'days_left': whole_days(int(na - now))},
        'subject': name(c.subject),
        'key': public_key(c),
        'subject_alt_name': san,
        'extensions': exts,
        'fingerprints': {
            'sha256': c.fingerprint(hashes.SHA256()).hex(':').upper(),
            'sha1': c.fingerprint(hashes.SHA1()).hex(':').upper()},
    }


def request(der):
    r = x509.load_der_x509_csr(der)
    try:
        exts = extensions(r.extensions)
    except Exception:
        exts = None
    san = None
    for e in exts or []:
        if e['oid'] == '2.5.29.17':
            san = e['value']
    return {'kind': 'request', 'version': None, 'subject': name(r.subject),
            'key': public_key(r), 'subject_alt_name': san, 'extensions': exts,
            'signature_algorithm': {'oid': r.signature_algorithm_oid.dotted_string},
            'signature': {'valid': r.is_signature_valid}}


PEM = re.compile(rb'-----BEGIN ([A-Z ]+)-----\r?\n(.*?)-----END \1-----', re.S)


def read(path, now):
    data = open(path, 'rb').read()
    blocks = PEM.findall(data)
    try:
        if not blocks:
            try:
                return [certificate(data, now)]
            except ValueError:
                return [request(data)]
        certs = [certificate(base64.b64decode(b), now) for label, b in blocks
                 if label == b'CERTIFICATE']
        if certs:
            return certs
        return [request(base64.b64decode(b)) for label, b in blocks
                if label in (b'CERTIFICATE REQUEST', b'NEW CERTIFICATE REQUEST')][:1]
    except Exception as e:  # what the library refuses is not compared
        return {'error': str(e)}


now = int(sys.argv[1])
json.dump([read(p, now) for p in sys.argv[2:]], sys.stdout)
