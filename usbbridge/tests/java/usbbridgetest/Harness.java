package usbbridgetest;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;

import tavisto.dm.DeviceDiscoveryService;
import tavisto.dm.connections.usb.NativeUSB;
import tavisto.dm.deviceapi.SharedMemoryNativeInterface;

/**
 * Drives libUsbBridge the way the device manager does, one command per line
 * on standard input, one answer line per command on standard output. The
 * native tests host the emulated devices and the display and judge the
 * answers. "<null>" stands for a null string or array, both ways; strings
 * that Java receives are answered in double quotes.
 */
public final class Harness {
    private static final String NULL = "<null>";

    public static void main(String[] args) throws Exception {
        System.loadLibrary("UsbBridge");
        PrintStream out = new PrintStream(System.out, true, StandardCharsets.UTF_8);
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        out.println("ready");
        String line;
        while ((line = in.readLine()) != null) {
            String[] words = line.trim().split(" ", -1);
            if (words[0].equals("exit"))
                break;
            String answer;
            try {
                answer = run(words);
            } catch (Throwable t) {
                answer = "exception " + t;
            }
            out.println(answer);
        }
        out.println("bye");
    }

    private static String run(String[] w) throws Exception {
        switch (w[0]) {
        case "subscribe": NativeUSB.subscribeUSBChangeEvents(); return "ok";
        case "unsubscribe": NativeUSB.unsubscribeUSBChangeEvents(); return "ok";
        case "discover": return text(NativeUSB.discoverUSBInputDevices());
        case "create": return Long.toString(NativeUSB.createNativeUsbInstance());
        case "destroy": NativeUSB.destroyNativeUsbInstance(handle(w[1])); return "ok";
        case "connect": return Integer.toString(NativeUSB.connectNativeUsb(handle(w[1]), string(w[2])));
        case "vid": return Integer.toString(NativeUSB.getNativeUsbVid(handle(w[1])));
        case "pid": return Integer.toString(NativeUSB.getNativeUsbPid(handle(w[1])));
        case "vidDirect": return Integer.toString(NativeUSB.getNativeUsbVidDirect(string(w[1])));
        case "pidDirect": return Integer.toString(NativeUSB.getNativeUsbPidDirect(string(w[1])));
        case "xMax": return Integer.toString(NativeUSB.getNativeUsbxMax(handle(w[1])));
        case "maxX": return Integer.toString(NativeUSB.readMaxX(handle(w[1])));
        case "maxY": return Integer.toString(NativeUSB.readMaxY(handle(w[1])));
        case "serial": return text(NativeUSB.getNativeUsbSerialNumber(handle(w[1])));
        case "product": return text(NativeUSB.getNativeUsbProductName(handle(w[1])));
        case "firmware": return text(NativeUSB.getNativeUsbFirmwareVersion(handle(w[1])));
        case "read": return hex(NativeUSB.readNativeUsbState(handle(w[1])));
        case "readAll": return readAll(handle(w[1]), Integer.parseInt(w[2]), Long.parseLong(w[3]));
        case "write": return Integer.toString(NativeUSB.writeCommand(handle(w[1]), chars(w[2])));
        case "writeFirmware": return Integer.toString(NativeUSB.writeFirmwareCommand(handle(w[1]), chars(w[2])));
        case "control": return Integer.toString(NativeUSB.writeToControlTransfer(handle(w[1]), chars(w[2])));
        case "dfuDetach": return Integer.toString(NativeUSB.dfuDetach(handle(w[1])));
        case "dfuDownload":
            return Integer.toString(NativeUSB.dfuDownload(handle(w[1]), Integer.parseInt(w[2]), chars(w[3]),
                                                          Integer.parseInt(w[4])));
        case "dfuStatus": return hex(NativeUSB.dfuGetStatus(handle(w[1])));
        case "dfuClear": return Integer.toString(NativeUSB.dfuClearStatus(handle(w[1])));
        case "dfuState": return hex(NativeUSB.dfuGetState(handle(w[1])));
        case "dfuAbort": return Integer.toString(NativeUSB.dfuAbort(handle(w[1])));
        case "dfuImage": return downloadImage(handle(w[1]), Integer.parseInt(w[2]), Integer.parseInt(w[3]));
        case "hotPlugEvents": return Integer.toString(DeviceDiscoveryService.usbHotPlugEvents.get());
        case "displayEvents": return Integer.toString(DeviceDiscoveryService.displayChangedEvents.get());
        case "throwOnNextHotPlug": DeviceDiscoveryService.throwOnNextHotPlug = true; return "ok";
        case "threads": return Integer.toString(Thread.activeCount());
        case "shmConnect":
            return Long.toString(SharedMemoryNativeInterface.connectSharedMemoryMacLinux(Integer.parseInt(w[1]),
                                                                                           Integer.parseInt(w[2])));
        case "shmCapacity": {
            ByteBuffer buffer = SharedMemoryNativeInterface.retrieveSharedMemoryDirectByteBuffer(handle(w[1]));
            return buffer == null ? NULL : buffer.isDirect() + " " + buffer.capacity();
        }
        case "shmPut": {
            ByteBuffer buffer = SharedMemoryNativeInterface.retrieveSharedMemoryDirectByteBuffer(handle(w[1]));
            buffer.position(Integer.parseInt(w[2]));
            buffer.put(w[3].getBytes(StandardCharsets.US_ASCII));
            return "ok";
        }
        case "shmGet": {
            ByteBuffer buffer = SharedMemoryNativeInterface.retrieveSharedMemoryDirectByteBuffer(handle(w[1]));
            byte[] bytes = new byte[Integer.parseInt(w[3])];
            buffer.position(Integer.parseInt(w[2]));
            buffer.get(bytes);
            return new String(bytes, StandardCharsets.US_ASCII);
        }
        case "shmRelease": return Integer.toString(SharedMemoryNativeInterface.releaseSharedMemory(handle(w[1])));
        default: return "unknown command " + w[0];
        }
    }

    /** Reads until `count` reports arrived or `timeoutMs` passed; reports carry their number in bytes 0..3. */
    private static String readAll(long handle, int count, long timeoutMs) throws InterruptedException {
        long deadline = System.nanoTime() + timeoutMs * 1_000_000L;
        int received = 0;
        int outOfOrder = 0;
        int length = -1;
        while (received < count && System.nanoTime() < deadline) {
            byte[] report = NativeUSB.readNativeUsbState(handle);
            if (report == null) {
                Thread.sleep(1);
                continue;
            }
            int number = (report[0] & 0xFF) | (report[1] & 0xFF) << 8 | (report[2] & 0xFF) << 16 | (report[3] & 0xFF) << 24;
            if (number != received)
                outOfOrder++;
            length = report.length;
            received++;
        }
        return "received=" + received + " outOfOrder=" + outOfOrder + " length=" + length;
    }

    /**
     * A firmware download as the device manager runs it: each block, then
     * GETSTATUS until the device is idle again; the empty block ends it.
     * The image's byte i is (i * 7 + 3) & 0xFF.
     */
    private static String downloadImage(long handle, int size, int blockSize) {
        int block = 0;
        for (int offset = 0; offset < size; offset += blockSize, block++) {
            int length = Math.min(blockSize, size - offset);
            char[] data = new char[length];
            for (int i = 0; i < length; i++)
                data[i] = (char) (((offset + i) * 7 + 3) & 0xFF);
            if (NativeUSB.dfuDownload(handle, block, data, length) != 1)
                return "download failed at block " + block;
            byte[] status = NativeUSB.dfuGetStatus(handle);
            if (status == null || status[0] != 0 || status[4] != 5)
                return "bad status after block " + block + ": " + hex(status);
        }
        if (NativeUSB.dfuDownload(handle, block, new char[0], 0) != 1)
            return "final empty block failed";
        byte[] state = NativeUSB.dfuGetState(handle);
        return "blocks=" + block + " state=" + hex(state);
    }

    private static long handle(String word) {
        return Long.parseLong(word);
    }

    private static String string(String word) {
        return word.equals(NULL) ? null : word;
    }

    private static String text(String value) {
        return value == null ? NULL : "\"" + value + "\"";
    }

    /** Hex digit pairs to a char[], each element one byte; "-" is an empty array. */
    private static char[] chars(String word) {
        if (word.equals(NULL))
            return null;
        if (word.equals("-"))
            return new char[0];
        char[] result = new char[word.length() / 2];
        for (int i = 0; i < result.length; i++)
            result[i] = (char) Integer.parseInt(word.substring(2 * i, 2 * i + 2), 16);
        return result;
    }

    private static String hex(byte[] bytes) {
        if (bytes == null)
            return NULL;
        StringBuilder text = new StringBuilder();
        for (byte b : bytes)
            text.append(String.format("%02x", b & 0xFF));
        return text.length() == 0 ? "-" : text.toString();
    }
}
