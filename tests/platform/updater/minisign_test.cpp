/*
 * Tests the minisign reading and checking code against what minisign itself writes.
 * read_public_key takes the Base64 of a whole two-line public-key file and gives back its comment,
 * key line and key id. read_signature parses a four-line signature file into its algorithm and key
 * id. A Verifier built from that signature is fed the signed bytes in pieces, and finish checks
 * them against a public key. Keys and signatures come from the system minisign tool or from
 * testing::MinisignKey.
 */
#include "platform/updater/minisign.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/release_server.hpp"
#include "support/temp_home.hpp"
#include "text/base64.hpp"

namespace brindle::platform::updater {
namespace {

// Each case breaks one rule: text that is not Base64, a single line, a first line without the
// "untrusted comment:" prefix, a key line with no closing newline, a second line too short to be a
// key, and a third line.
TEST(MinisignPublicKey, RejectsWhatIsNotATwoLineMinisignKey) {
    // A key line in minisign's form, so each case that uses it fails only through the part it
    // changes.
    const std::string key_line = "RWSBgoe4I3/aa84fkEOrpXaTG7mltYcAU2oxXJC0ZhjCiwaY03+8HFrJ";
    const std::string cases[] = {
        "not base64!",
        text::base64_encode("untrusted comment: x\n"),
        text::base64_encode("comment\n" + key_line + "\n"),
        text::base64_encode("untrusted comment: x\n" + key_line),
        text::base64_encode("untrusted comment: x\nAAAA\n"),
        text::base64_encode("untrusted comment: x\n" + key_line + "\nextra\n"),
    };
    for (const std::string& pubkey : cases) EXPECT_FALSE(read_public_key(pubkey)) << pubkey;
}

// A pair of the test's own: the Base64 of its public-key file is the updater's form, decodes to
// the key minisign made, and minisign verifies a signature against the decoded key line.
TEST(MinisignPublicKey, ReadsTheFormMinisignWrites) {
    testing::TempDir dir;
    const auto run = [&](std::vector<std::string> args) {
        return platform::run_process({.program = "minisign", .args = std::move(args)});
    };
    // -G makes a key pair and -W skips its password, so the test never waits for input; -p and -s
    // place both files in the temporary directory.
    auto made = run({"-G", "-W", "-p", (dir / "k.pub").string(), "-s", (dir / "k.key").string()});
    ASSERT_TRUE(made && made->exit_code == 0) << (made ? made->stderr_text() : made.error());
    testing::write_text(dir / "archive.tar.gz", "update archive");
    // minisign writes the signature beside the archive as archive.tar.gz.minisig, which the -V run
    // below reads.
    auto signed_ =
        run({"-S", "-s", (dir / "k.key").string(), "-m", (dir / "archive.tar.gz").string()});
    ASSERT_TRUE(signed_ && signed_->exit_code == 0);

    const std::string file = testing::read_text(dir / "k.pub");
    // No fixed length: minisign writes the key id in the comment without leading zeros.
    const std::string pubkey = text::base64_encode(file);
    auto key = read_public_key(pubkey);
    ASSERT_TRUE(key) << key.error();
    // Rejoining the comment and key line with newlines must give back the exact file, so the
    // reader neither drops nor trims anything.
    EXPECT_EQ(key->comment + "\n" + key->key_line + "\n", file);
    // -P takes the key line itself, so a passing verification shows key_line is the key minisign
    // expects.
    auto verified = run({"-V", "-P", key->key_line, "-m", (dir / "archive.tar.gz").string()});
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->exit_code, 0) << verified->stderr_text();
}

// A signature as minisign makes it, and the same with one part changed.
struct SignatureCase {
    const char* what;
    // True signs with the legacy algorithm, whose id is "Ed"; false uses the prehashed one, "ED".
    bool legacy;
    std::string file;            // the bytes checked
    bool other_key = false;      // checked against another key than the signer's
    bool forge_comment = false;  // the trusted comment changed after signing
    std::string expected_error;  // empty: verifies
};

TEST(MinisignSignature, VerifiesBothAlgorithmsAndRefusesEveryTampering) {
    const testing::MinisignKey signer;
    const testing::MinisignKey stranger;
    const std::string file = "#!/bin/sh\necho new\n";
    const std::vector<SignatureCase> cases = {
        {"prehashed", false, file, false, false, ""},
        {"legacy", true, file, false, false, ""},
        {"prehashed, file changed", false, file + " ", false, false,
         "the file's signature is not valid"},
        {"legacy, file changed", true, "#!/bin/sh\necho nev\n", false, false,
         "the file's signature is not valid"},
        {"trusted comment changed", false, file, false, true,
         "the trusted comment's signature is not valid"},
        {"another key", false, file, true, false, "signed with key"},
    };
    auto key = read_public_key(signer.pubkey());
    auto other = read_public_key(stranger.pubkey());
    ASSERT_TRUE(key && other);
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The signature is always made over `file`, not `c.file`, so a case whose `c.file` differs
        // must fail on the file's signature.
        std::string text = signer.sign(file, c.legacy);
        if (c.forge_comment) {
            // 11 is the length of "timestamp:0"; turning it into "timestamp:1" leaves the file's
            // signature intact but breaks the global signature over the trusted comment.
            const std::size_t at = text.find("timestamp:0");
            ASSERT_NE(at, std::string::npos);
            text.replace(at, 11, "timestamp:1");
        }
        auto signature = read_signature(text);
        ASSERT_TRUE(signature) << signature.error();
        EXPECT_EQ(signature->algorithm, c.legacy ? "Ed" : "ED");
        // The key id matches even in the other-key case, because the signer always signs; the
        // mismatch with the stranger's key only shows up in finish.
        EXPECT_EQ(signature->key_id, key->key_id);
        Verifier verifier(*signature);
        // Fed in uneven pieces, as a download arrives.
        verifier.update(std::string_view(c.file).substr(0, 3));
        verifier.update(std::string_view(c.file).substr(3));
        auto verified = verifier.finish(c.other_key ? *other : *key);
        if (c.expected_error.empty()) {
            EXPECT_TRUE(verified) << verified.error();
        } else {
            ASSERT_FALSE(verified);
            // Only a prefix is compared, since the other-key message goes on past "signed with
            // key".
            EXPECT_TRUE(verified.error().starts_with(c.expected_error)) << verified.error();
        }
    }
}

// Each case damages a good four-line signature file in one way, and every refusal must begin with
// "invalid signature: ".
TEST(MinisignSignature, RefusesWhatIsNotASignatureFile) {
    const testing::MinisignKey signer;
    const std::string good = signer.sign("x");
    ASSERT_TRUE(read_signature(good));
    std::vector<std::string> lines;
    // Splits on newlines; a trailing newline moves start to the end and adds no empty piece, and a
    // last line without one is taken whole through npos.
    for (std::size_t start = 0; start < good.size();) {
        const std::size_t end = good.find('\n', start);
        lines.push_back(good.substr(start, end - start));
        start = end == std::string::npos ? good.size() : end + 1;
    }
    // Untrusted comment, signature, trusted comment and global signature, in that order.
    ASSERT_EQ(lines.size(), 4u);
    const auto join = [](std::vector<std::string> parts) {
        std::string out;
        for (const std::string& part : parts) out += part + "\n";
        return out;
    };
    // Replaces the first two decoded bytes, the algorithm id, with "EX" and re-encodes, so only
    // the algorithm differs from a valid signature.
    const std::string other_algorithm =
        text::base64_encode("EX" + text::base64_decode(lines[1])->substr(2));
    const std::string cases[] = {
        "",
        join({lines[0], lines[1], lines[2]}),
        join({lines[0], lines[1], lines[2], lines[3], "extra"}),
        join({"comment", lines[1], lines[2], lines[3]}),
        join({lines[0], lines[1], "comment", lines[3]}),
        join({lines[0], "not base64", lines[2], lines[3]}),
        join({lines[0], lines[1].substr(0, 40), lines[2], lines[3]}),
        join({lines[0], other_algorithm, lines[2], lines[3]}),
        join({lines[0], lines[1], lines[2], lines[3].substr(0, 40)}),
    };
    for (const std::string& text : cases) {
        auto read = read_signature(text);
        ASSERT_FALSE(read) << text;
        EXPECT_TRUE(read.error().starts_with("invalid signature: ")) << read.error();
    }
}

}  // namespace
}  // namespace brindle::platform::updater
