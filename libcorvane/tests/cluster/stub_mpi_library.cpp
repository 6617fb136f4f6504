// Copied under the names of the MPI libraries into a fake installation.
extern "C" int stub_mpi_library_marker()
{
    return 1;
}
