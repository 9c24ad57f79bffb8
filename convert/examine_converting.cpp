// The dry run's look at a file for the UTF-8 pairs: the converter itself runs over the file into
// nothing (/dev/null), with the check that rides in its pass, so that the dry run finds exactly
// what the real run would; the validity scan (validate.h) knows only EUC-JP and Shift_JIS.
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "auto_source.h"
#include "examine.h"
#include "platform/runtime/io_error.h"
#include "platform/runtime/unique_fd.h"

namespace tavik {
namespace {

rtl::UniqueFd OpenOrRaise(const char* path, int flags, const std::string& named) {
    rtl::UniqueFd fd(::open(path, flags | O_CLOEXEC));
    if (!fd) {
        rtl::RaiseErrno(errno, named);
    }
    return fd;
}

// The job's files are let go on every way out; the descriptors are closed by their owners.
struct TrialJob {
    ConvertJob Job;
    ~TrialJob() {
        Job.SrcFile.Abandon();
        Job.DstFile.Abandon();
    }
};

} // namespace

Faithfulness ExamineByConverting(const std::string& path, ConvertType convertType) {
    const rtl::UniqueFd source = OpenOrRaise(path.c_str(), O_RDONLY | O_NONBLOCK, path);
    const rtl::UniqueFd nothing = OpenOrRaise("/dev/null", O_WRONLY, path);
    auto trial = std::make_unique<TrialJob>();
    ConvertJob& job = trial->Job;
    job.SrcFile.Attach(source.Get(), path, false);
    job.DstFile.Attach(nothing.Get(), path, false);
    ConvertStream(job, convertType);
    job.SrcFile.Abandon();
    job.DstFile.Abandon();
    if (job.Fidelity.Found) {
        return ExamineUnfaithful(source.Get(), path, job.Fidelity);
    }
    Faithfulness result;
    result.ReadsAs = batch::ReadingOfFile(source.Get(), path);
    return result;
}

} // namespace tavik
