#pragma once

#include <QByteArray>

#include <memory>

struct evp_md_ctx_st;

// MD5 of a stream of bytes, computed by the system's crypto library: about 1.6 times as fast as Qt's own
// MD5 (1.25 s against 2.0 s per GiB here), which is the difference between a package checked as it
// arrives and a check that still runs after the last byte of a fast download.
class Md5
{
public:
    Md5();
    ~Md5();
    Md5(const Md5 &) = delete;
    Md5 &operator=(const Md5 &) = delete;

    void addData(const char *data, qint64 length);
    // The digest of everything added, in lower-case hex. Ends the stream: add nothing after it.
    QByteArray hexResult();

private:
    struct Free
    {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_context;
};
