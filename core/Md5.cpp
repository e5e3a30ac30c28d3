/*
 * Wraps an OpenSSL digest context set up for MD5: the constructor creates and initialises it,
 * addData feeds it, hexResult finalises it once, and the Free deleter releases it.
 */
#include "core/Md5.h"

#include <openssl/evp.h>

void Md5::Free::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

Md5::Md5() : m_context(EVP_MD_CTX_new())
{
    // If allocation fails, m_context stays null; addData then does nothing and hexResult returns
    // an empty array.
    if (m_context)
        EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr);
}

Md5::~Md5() = default;

void Md5::addData(const char *data, qint64 length)
{
    // A zero or negative length is ignored.
    if (m_context && length > 0)
        EVP_DigestUpdate(m_context.get(), data, size_t(length));
}

QByteArray Md5::hexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!m_context || EVP_DigestFinal_ex(m_context.get(), digest, &size) != 1)
        return QByteArray();
    // The 16-byte MD5 digest becomes 32 lower-case hex characters. A failed final step gives an
    // empty array.
    return QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex();
}
