// Loaded with LD_PRELOAD into the processes of a test job: stands in for
// MPI_Init_thread, lets MPI start, and then reports what the test asks for in
// CORVANE_TEST_MPI_INIT: "single" (only MPI_THREAD_SINGLE is provided),
// "multiple" (MPI_THREAD_MULTIPLE is provided) or "error" (the call fails
// with MPI_ERR_INTERN).

#include <mpi.h>

#include <cstdlib>
#include <cstring>

extern "C" int MPI_Init_thread(int* argc, char*** argv, int required, int* provided)
{
    int const code = PMPI_Init_thread(argc, argv, required, provided);
    char const* mode = std::getenv("CORVANE_TEST_MPI_INIT");
    if (code != MPI_SUCCESS || mode == nullptr)
        return code;
    if (std::strcmp(mode, "single") == 0)
        *provided = MPI_THREAD_SINGLE;
    else if (std::strcmp(mode, "multiple") == 0)
        *provided = MPI_THREAD_MULTIPLE;
    else if (std::strcmp(mode, "error") == 0)
        return MPI_ERR_INTERN;
    return code;
}
