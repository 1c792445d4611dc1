// The Java harness's hold on the emulated world it runs in: the touch frames
// on emulated hidraw nodes (the emulation is preloaded into the virtual
// machine, so the kit inside it opens these nodes) and the lines that the
// process sends to syslog (collected on the /dev/log socket of the test's own
// mount namespace). Native methods of touchbridge.harness.Frames.

#include "emulatedframe.h"
#include "syslogcollector.h"

#include <jni.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define FRAMES_METHOD(name) JNIEXPORT JNICALL Java_touchbridge_harness_Frames_##name

namespace {

std::mutex framesLock;
// Kept to the end of the process: device threads must never see a frame go.
auto& frames = *new std::map<int, std::unique_ptr<EmulatedFrame>>();
SyslogCollector* collector = nullptr;

EmulatedFrame* frameOn(int node)
{
    std::lock_guard<std::mutex> guard(framesLock);
    const auto found = frames.find(node);
    return found == frames.end() ? nullptr : found->second.get();
}

std::vector<unsigned char> bytesOf(JNIEnv* env, jbyteArray array)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(env->GetArrayLength(array)));
    env->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
    return bytes;
}

// Keeps a new frame on `node`, unplugged, in place of any earlier one.
EmulatedFrame& keepFrame(int node, int productId, int firmware)
{
    auto frame = std::make_unique<EmulatedFrame>(node, static_cast<uint16_t>(productId),
                                                 static_cast<uint16_t>(firmware), "Frame " + std::to_string(node));
    std::lock_guard<std::mutex> guard(framesLock);
    std::unique_ptr<EmulatedFrame>& slot = frames[node];
    slot = std::move(frame);
    return *slot;
}

jobjectArray stringArray(JNIEnv* env, const std::vector<std::string>& texts)
{
    const jclass stringClass = env->FindClass("java/lang/String");
    const jobjectArray array = env->NewObjectArray(static_cast<jsize>(texts.size()), stringClass, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
        const jstring text = env->NewStringUTF(texts[i].c_str());
        env->SetObjectArrayElement(array, static_cast<jsize>(i), text);
        env->DeleteLocalRef(text);
    }
    env->DeleteLocalRef(stringClass);
    return array;
}

}  // namespace

extern "C" {

// Plugs a frame that answers as a cooperative one of its family does.
void FRAMES_METHOD(plug)(JNIEnv*, jclass, jint node, jint productId, jint firmware)
{
    keepFrame(node, productId, firmware).plug();
}

// The same frame unplugged, so that a test sets its answers before any scan sees it.
void FRAMES_METHOD(prepare)(JNIEnv*, jclass, jint node, jint productId, jint firmware)
{
    keepFrame(node, productId, firmware);
}

// Plugs the frame prepared on `node`.
void FRAMES_METHOD(plugPrepared)(JNIEnv*, jclass, jint node)
{
    if (EmulatedFrame* frame = frameOn(node))
        frame->plug();
}

void FRAMES_METHOD(unplug)(JNIEnv*, jclass, jint node)
{
    if (EmulatedFrame* frame = frameOn(node))
        frame->unplug();
}

// Unplugs every frame.
void FRAMES_METHOD(reset)(JNIEnv*, jclass)
{
    std::lock_guard<std::mutex> guard(framesLock);
    frames.clear();
    fakehidraw::reset();
}

// The model text the frame reports, as raw bytes.
void FRAMES_METHOD(setModel)(JNIEnv* env, jclass, jint node, jbyteArray model)
{
    const std::vector<unsigned char> bytes = bytesOf(env, model);
    if (EmulatedFrame* frame = frameOn(node))
        frame->setModel(std::string(bytes.begin(), bytes.end()));
}

// From now on the frame answers no command but the detail request.
void FRAMES_METHOD(answerNothing)(JNIEnv*, jclass, jint node)
{
    if (EmulatedFrame* frame = frameOn(node))
        frame->setResponder([](const FrameReport&) { return std::vector<FrameReport>{}; });
}

void FRAMES_METHOD(send)(JNIEnv* env, jclass, jint node, jbyteArray report)
{
    const std::vector<unsigned char> bytes = bytesOf(env, report);
    FrameReport whole{};
    std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), whole.size()), whole.begin());
    if (EmulatedFrame* frame = frameOn(node))
        frame->sendReport(whole);
}

// Every report the host wrote to the frame, in order.
jobjectArray FRAMES_METHOD(received)(JNIEnv* env, jclass, jint node)
{
    const EmulatedFrame* frame = frameOn(node);
    const std::vector<FrameReport> reports = frame ? frame->received() : std::vector<FrameReport>{};
    const jclass bytesClass = env->FindClass("[B");
    const jobjectArray array = env->NewObjectArray(static_cast<jsize>(reports.size()), bytesClass, nullptr);
    for (size_t i = 0; i < reports.size(); ++i) {
        const jbyteArray report = env->NewByteArray(static_cast<jsize>(reports[i].size()));
        env->SetByteArrayRegion(report, 0, static_cast<jsize>(reports[i].size()),
                                reinterpret_cast<const jbyte*>(reports[i].data()));
        env->SetObjectArrayElement(array, static_cast<jsize>(i), report);
        env->DeleteLocalRef(report);
    }
    env->DeleteLocalRef(bytesClass);
    return array;
}

// Starts collecting syslog lines at `path`; false when the socket cannot be bound.
jboolean FRAMES_METHOD(collectLog)(JNIEnv* env, jclass, jstring path)
{
    const char* chars = env->GetStringUTFChars(path, nullptr);
    const std::string socketPath = chars;
    env->ReleaseStringUTFChars(path, chars);
    if (collector)
        return JNI_TRUE;
    auto started = std::make_unique<SyslogCollector>();
    if (!started->start(socketPath))
        return JNI_FALSE;
    collector = started.release();
    return JNI_TRUE;
}

// The collected lines, each "<priority>" and the message text.
jobjectArray FRAMES_METHOD(logLines)(JNIEnv* env, jclass)
{
    return stringArray(env, collector ? collector->lines() : std::vector<std::string>{});
}

void FRAMES_METHOD(stopLog)(JNIEnv*, jclass)
{
    delete collector;
    collector = nullptr;
}

}  // extern "C"
