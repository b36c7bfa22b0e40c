/*
 * Builds mesh records byte by byte in memory, loads them and checks the resulting mesh, both for a
 * sound record and for records whose counts disagree with their contents. MeshRecord holds the
 * fields a case can alter and writes them out in load order; the fixture brings up a device and a
 * renderer before each load. The last test loads the same sound record from a worker job, while
 * the test thread, marked as the main one, keeps running pending jobs until the worker is done.
 */
#include "RenderTestSupport.h"

#include "core/files/FilePath.h"
#include "render/device/D3D9Device.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Mesh.h"
#include "render/draw/Renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::MemorySyncFile;

// A mesh record of position-only vertices (stride 12) whose parts a case can change.
struct MeshRecord {
    std::uint32_t vertexCount = 4;
    // Added to the length field only. The vertex data that follows keeps its vertexCount * 12
    // bytes, so a nonzero value makes the two disagree.
    std::int32_t vertexBytesDelta = 0;
    std::uint32_t groupCount = 1;
    std::uint32_t minVertex = 0;
    std::uint32_t groupVertices = 4;
    std::vector<std::uint16_t> indices{0, 1, 2, 0, 2, 3};
    std::uint32_t firstTag = 3002;
    float boundsMin[3] = {2.0f, 2.0f, 2.0f};
    float boundsMax[3] = {2.0f, 2.0f, 2.0f};

    std::vector<std::uint8_t> Bytes() const
    {
        RenderTestSupport::RecordWriter out;
        out.UInt(firstTag).Text("Crate");
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this writes the identity.
        for (int index = 0; index < 16; ++index)
            out.Float(index % 5 == 0 ? 1.0f : 0.0f);
        out.Text("").Bytes({1});
        for (const float value : boundsMin)
            out.Float(value);
        for (const float value : boundsMax)
            out.Float(value);
        out.UInt(3006).UInt(1).UInt(2007).UInt(3009);
        out.Bytes({0, 0, 0, 0, 2, 0, 0, 0}); // stream 0, offset 0, FLOAT3, default, POSITION, 0
        // The sum is signed so the delta can shrink the length: 48 - 5 = 43, which is no multiple
        // of 12. 48 + 0x7FFF0000 still fits a signed 32-bit value.
        const std::uint32_t vertexBytes = static_cast<std::uint32_t>(static_cast<std::int32_t>(vertexCount * 12) + vertexBytesDelta);
        out.UInt(vertexBytes);
        for (std::uint32_t index = 0; index < vertexCount * 12; ++index)
            out.Bytes({static_cast<std::uint8_t>(index)});
        out.UInt(groupCount).UInt(2005).UInt(3007).UInt(static_cast<std::uint32_t>(-1)).UInt(5);
        out.UInt(static_cast<std::uint32_t>(indices.size())).UInt(minVertex).UInt(groupVertices);
        for (const std::uint16_t index : indices)
            out.UInt16(index);
        return out.Take();
    }
};

class MeshTest : public RenderTestSupport::RenderFixture<> {
protected:
    void SetUp() override
    {
        // Leaves SetUp if the device did not start, since the renderer is built on it.
        ASSERT_NO_FATAL_FAILURE(StartDevice("mesh test"));
        m_renderer = std::make_unique<Renderer>(m_device);
    }

};

TEST_F(MeshTest, ARecordLoadsWithBoundsAtLeastTwoUnitsWide)
{
    Mesh mesh;
    MemorySyncFile file(MeshRecord().Bytes());
    ASSERT_EQ(mesh.Load(FilePath::CreateContentFilePath("Levels\\Test.lvl"), file), 0) << mesh.GetLoadError().CStr();
    EXPECT_EQ(mesh.GetName(), "Crate");
    EXPECT_TRUE(mesh.GetFlag());
    // The record's box is the single point 2, so widening it to two units about its centre gives 1
    // to 3.
    EXPECT_EQ(mesh.GetBounds().min.x, 1.0f);
    EXPECT_EQ(mesh.GetBounds().max.z, 3.0f);
    ASSERT_EQ(mesh.GetPrimitiveGroupCount(), 1u);
    EXPECT_EQ(mesh.GetPrimitiveGroup(0)->GetIndexCount(), 6u);
    EXPECT_EQ(GetPrimitiveCount(mesh.GetPrimitiveGroup(0)->GetPrimitiveType(), 6), 2u);
    // Four vertices of 12 bytes and six 16-bit indices: 48 + 12 = 60.
    EXPECT_EQ(mesh.GetDataSize(), 4u * 12 + 12);
    EXPECT_EQ(mesh.GetVertexFormat()->GetStride(0), 12u);
    // An empty settings text registers nothing.
    EXPECT_TRUE(mesh.GetSettingsKey().name.IsEmpty());
}

TEST_F(MeshTest, RecordsThatDoNotFitTheirBuffersFailTheLoad)
{
    struct Case {
        const char* name;
        std::function<void(MeshRecord&)> change;
    };
    // With the default four vertices, index 4 is one past the last, and four vertices starting at
    // vertex 2 would reach 6. Bytes writes one group whatever groupCount says, so a count of 2
    // runs out of data after the first.
    const Case cases[] = {
        {"wrong tag", [](MeshRecord& r) { r.firstTag = 3003; }},
        {"vertex bytes not a whole vertex", [](MeshRecord& r) { r.vertexBytesDelta = -5; }},
        {"vertex bytes past the file", [](MeshRecord& r) { r.vertexBytesDelta = 0x7FFF0000; }},
        {"index past the vertices", [](MeshRecord& r) { r.indices[4] = 4; }},
        {"group past the buffer", [](MeshRecord& r) { r.minVertex = 2; }},
        {"group count past the file", [](MeshRecord& r) { r.groupCount = 0x10000000; }},
        {"short indices", [](MeshRecord& r) { r.groupCount = 2; }},
    };
    for (const Case& test : cases) {
        MeshRecord record;
        test.change(record);
        Mesh mesh;
        MemorySyncFile file(record.Bytes());
        EXPECT_EQ(mesh.Load(FilePath::CreateContentFilePath("Levels\\Test.lvl"), file), -1) << test.name;
        EXPECT_FALSE(mesh.GetLoadError().IsEmpty()) << test.name;
        // A failed load must leave the mesh empty, including the name, which is read ahead of most
        // of the bad fields.
        EXPECT_EQ(mesh.GetPrimitiveGroupCount(), 0u) << test.name;
        EXPECT_EQ(mesh.GetVertexBuffer().Get(), nullptr) << test.name;
        EXPECT_TRUE(mesh.GetName().IsEmpty()) << test.name;
    }
}

} // namespace
} // namespace Kestrum

#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "render/draw/RenderContentJobs.h"

namespace Kestrum {
namespace {

// A loader on a worker that has its mesh made on the main thread.
class WorkerLoader : public Job {
public:
    WorkerLoader(Mesh& mesh, std::vector<std::uint8_t> bytes) : Job(true, 1, -1, false), m_mesh(mesh), m_file(std::move(bytes)) {}
    // Resets here and not in the base, while m_file and this class's OnResetJob still exist.
    ~WorkerLoader() override { ResetJob(); }
    // Neither success (0) nor failure (-1), so a job that never set it would show.
    std::int32_t meshResult = 1;
    std::int32_t stepResult = 0;
    bool ranOnWorker = false;

protected:
    JobState Execute() override
    {
        ranOnWorker = !IsMainThread();
        meshResult = MeshLoadingJob::Run(m_mesh, FilePath::CreateContentFilePath("Levels\\Test.lvl"), m_file);
        // The callback captures nothing; it reaches stepOnMain through the object pointer, and its
        // 2 + 3 = 5 comes back to the worker as the result.
        stepResult = PostLoadJob::Run(
            [](void* object, std::int32_t first, std::int32_t second) {
                *static_cast<bool*>(object) = IsMainThread();
                return first + second;
            },
            &stepOnMain, 2, 3);
        return JobState::Complete;
    }
    void OnResetJob() override {}

public:
    bool stepOnMain = false;

private:
    Mesh& m_mesh;
    FileTestSupport::MemorySyncFile m_file;
};

TEST_F(MeshTest, AWorkerHasItsMeshAndPostLoadStepRunOnTheMainThread)
{
    SetMainThreadId(Thread::GetThisThreadId());
    JobManager jobs(2);
    Mesh mesh;
    WorkerLoader loader(mesh, MeshRecord().Bytes());
    loader.StartJob(true);
    // The worker waits for results made on this thread, so this loop has to keep running pending
    // jobs; a plain wait would leave both threads stuck.
    while (loader.IsJobRunning())
        jobs.RunPendingJobs(0, false);
    EXPECT_TRUE(loader.ranOnWorker);
    EXPECT_EQ(loader.meshResult, 0);
    EXPECT_EQ(mesh.GetPrimitiveGroupCount(), 1u);
    EXPECT_EQ(loader.stepResult, 5);
    EXPECT_TRUE(loader.stepOnMain);
}

} // namespace
} // namespace Kestrum
