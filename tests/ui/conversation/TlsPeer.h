#pragma once

// A loopback HTTPS peer for downloads: serves one body under a certificate of its choice. The
// certificates were made once with openssl (EC P-256, valid for a hundred years) and are for tests
// only: an authority, a host certificate for 127.0.0.1 and one for another name signed by it, and a
// self-signed one for 127.0.0.1.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace pelnix::test {

class TlsPeer : public QObject {
public:
    enum class Certificate { ForThisHost, ForAnotherName, SelfSigned };

    // The authority that signed the first two.
    static QSslCertificate authority() {
        return QSslCertificate(R"(-----BEGIN CERTIFICATE-----
MIIBpzCCAU2gAwIBAgIUCkkKyeGVjOjW6p3pVlmNAXAJarAwCgYIKoZIzj0EAwIw
IDEeMBwGA1UEAwwVUGVsbml4IHRlc3QgYXV0aG9yaXR5MCAXDTI2MTIwODAzNTUw
NloYDzIxMjYxMTE0MDM1NTA2WjAgMR4wHAYDVQQDDBVQZWxuaXggdGVzdCBhdXRo
b3JpdHkwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAQFiH34Rpz/WoiZItz/khPK
EZf7X95/828X2JWH6zUTy+a0nD+2OPsdMhXyMxspEdWEk0oyrkiqLXoZ9RW+AOBu
o2MwYTAdBgNVHQ4EFgQUOcbyH1et28qbZ+LL4LjeWv/AtDEwHwYDVR0jBBgwFoAU
OcbyH1et28qbZ+LL4LjeWv/AtDEwDwYDVR0TAQH/BAUwAwEB/zAOBgNVHQ8BAf8E
BAMCAgQwCgYIKoZIzj0EAwIDSAAwRQIgZ2NDu5zBgo3lOczKcxAkIwoVbSgv4kjh
esUw+mFtdeQCIQDcfVfecYriLxplxzGDGSjE/Bq6FWpT5du0ZYtvyGOxlw==
-----END CERTIFICATE-----)");
    }

    TlsPeer(Certificate certificate, QByteArray body) : m_body(std::move(body)) {
        const auto [pem, key] = material(certificate);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(pem));
        configuration.setPrivateKey(QSslKey(key, QSsl::Ec));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->peek(8192).contains("\r\n\r\n"))
                        return;
                    socket->readAll();
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    int requests = 0;

    // The certificate and its private key, in PEM.
    static std::pair<QByteArray, QByteArray> material(Certificate certificate) {
        switch (certificate) {
        case Certificate::ForThisHost:
            return {R"(-----BEGIN CERTIFICATE-----
MIIBpjCCAUygAwIBAgIUUPj+KQolnKrewV7WZyyH3MhrDAQwCgYIKoZIzj0EAwIw
IDEeMBwGA1UEAwwVUGVsbml4IHRlc3QgYXV0aG9yaXR5MCAXDTI2MTIwODAzNTUw
NloYDzIxMjYxMTE0MDM1NTA2WjAPMQ0wCwYDVQQDDARob3N0MFkwEwYHKoZIzj0C
AQYIKoZIzj0DAQcDQgAEjJb9/NMIb65PEvl56IeCCgARL7VbMkjK2q2QHEcic/Xz
0sD0uw1UZzCpN4vpZ/LSxXeVhEmV5BerBP/PJXKp56NzMHEwDwYDVR0RBAgwBocE
fwAAATAJBgNVHRMEAjAAMBMGA1UdJQQMMAoGCCsGAQUFBwMBMB0GA1UdDgQWBBTb
LjVLWiRzc17++7vOn5qwY2/EhDAfBgNVHSMEGDAWgBQ5xvIfV63byptn4svguN5a
/8C0MTAKBggqhkjOPQQDAgNIADBFAiA4udDunGyOnRDeanJjt34NVlRZ1Bh3uUCc
KZ8b3n3jpgIhAJbeyfiWknj7MZ2cDPFZKYmQCi4pWjr5NHaX6GJRPgmj
-----END CERTIFICATE-----)",
                    R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg/fidmgAbW3ZTR5UM
4ro48YqOKHiq0z91S5d6AvzwokGhRANCAASMlv380whvrk8S+Xnoh4IKABEvtVsy
SMrarZAcRyJz9fPSwPS7DVRnMKk3i+ln8tLFd5WESZXkF6sE/88lcqnn
-----END PRIVATE KEY-----)"};
        case Certificate::ForAnotherName:
            return {R"(-----BEGIN CERTIFICATE-----
MIIBsTCCAVagAwIBAgIUUPj+KQolnKrewV7WZyyH3MhrDAUwCgYIKoZIzj0EAwIw
IDEeMBwGA1UEAwwVUGVsbml4IHRlc3QgYXV0aG9yaXR5MCAXDTI2MTIwODAzNTUw
NloYDzIxMjYxMTE0MDM1NTA2WjAQMQ4wDAYDVQQDDAVvdGhlcjBZMBMGByqGSM49
AgEGCCqGSM49AwEHA0IABNke04O39qyE4kY476vf3jWh0AlmV22TWZI8ImrEUKl1
wlU5CGSR4I0h1aBtrMya6+Of2Qbkciude08lFmQgkWmjfDB6MBgGA1UdEQQRMA+C
DW90aGVyLmludmFsaWQwCQYDVR0TBAIwADATBgNVHSUEDDAKBggrBgEFBQcDATAd
BgNVHQ4EFgQU8658rM3UGiRB4Yg5RUwCjSzQAUQwHwYDVR0jBBgwFoAUOcbyH1et
28qbZ+LL4LjeWv/AtDEwCgYIKoZIzj0EAwIDSQAwRgIhAJBJZxboYTGfp95+bZRi
CrYSbo0wpsa5VTi10oqN2midAiEAomGJ5/luaijD6ZEMhOIficgHWl4sF5+BmpWE
FqJWEuU=
-----END CERTIFICATE-----)",
                    R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgUGoDqsT1DwWv9xp/
w/gxq+wKyp/zYTGMFZrOVGbGgtKhRANCAATZHtODt/ashOJGOO+r3941odAJZldt
k1mSPCJqxFCpdcJVOQhkkeCNIdWgbazMmuvjn9kG5HIrnXtPJRZkIJFp
-----END PRIVATE KEY-----)"};
        case Certificate::SelfSigned:
            break;
        }
        return {R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUH0WPujKD1S+Xeq+2Lg4JxV1wHtQwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIwODAzNTUwNloYDzIxMjYxMTE0
MDM1NTA2WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQdbZGblesslV3bdzNp8+0j30OzA9xtsAFG5xkjW/f7Hxor+gaAhUnK
iqnX9wywCXcHf+U8KHKEYP3K9ELxlJO+o2QwYjAdBgNVHQ4EFgQUHA8hBApvXYSi
lSG7eaDQf1/8usswHwYDVR0jBBgwFoAUHA8hBApvXYSilSG7eaDQf1/8usswDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IB8ct9eMQXMebnMot2HhK8D8J/hNITKRp9uGYKj9zW3YAiEA5br9ZcMxFk4Z9Lk9
FVZShqUUxqWmskSDdaiHZNVuw64=
-----END CERTIFICATE-----)",
                R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgjpsKvsvBuAv1lbMt
cuzv9tkwDWSkqOboCwstZhbyfIuhRANCAAQdbZGblesslV3bdzNp8+0j30OzA9xt
sAFG5xkjW/f7Hxor+gaAhUnKiqnX9wywCXcHf+U8KHKEYP3K9ELxlJO+
-----END PRIVATE KEY-----)"};
    }

private:
    QByteArray m_body;
    QSslServer m_server;
};

} // namespace pelnix::test
