// ZIP archives written byte by byte, so that their headers can say what their data does not: the lying
// archives of the flow reader's fuzz seeds (fuzz/make_shape_seeds.mjs) and of the end-to-end checks.
import zlib from "node:zlib";

const MIB = 1 << 20;

// A member: its name, its bytes as stored (`data`), the compression method (0 stored, 8 deflate), the CRC
// and uncompressed size of what the data unpacks to, and the sizes the headers declare (the real ones
// unless `declared` says otherwise).
export function deflated(name, text) {
  const bytes = Buffer.from(text);
  return { name, data: zlib.deflateRawSync(bytes), method: 8, crc: zlib.crc32(bytes), size: bytes.length };
}

// `mib` MiB of zeros in about a thousandth of that: one deflated MiB, flushed so that it can be repeated,
// `mib` times, then an empty last block.
export function zeros(name, mib) {
  const one = Buffer.alloc(MIB);
  const block = zlib.deflateRawSync(one, { finishFlush: zlib.constants.Z_FULL_FLUSH });
  let crc = 0;
  for (let i = 0; i < mib; i++) crc = zlib.crc32(one, crc);
  const data = Buffer.concat([...Array(mib).fill(block), Buffer.from([0x03, 0x00])]);
  return { name, data, method: 8, crc, size: mib * MIB };
}

// The archive: local headers with the data, then the central directory and its end record.
export function zipByHand(members) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const m of members) {
    const name = Buffer.from(m.name);
    const compressed = m.declared?.compressed ?? m.data.length;
    const size = m.declared?.size ?? m.size;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4); // version needed
    local.writeUInt16LE(m.method, 8);
    local.writeUInt16LE(0x21, 12); // 1980-01-01
    local.writeUInt32LE(m.crc >>> 0, 14);
    local.writeUInt32LE(compressed, 18);
    local.writeUInt32LE(size, 22);
    local.writeUInt16LE(name.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4); // made by
    central.writeUInt16LE(20, 6); // needed
    central.writeUInt16LE(m.method, 10);
    central.writeUInt16LE(0x21, 14);
    central.writeUInt32LE(m.crc >>> 0, 16);
    central.writeUInt32LE(compressed, 20);
    central.writeUInt32LE(size, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, name, m.data);
    centrals.push(central, name);
    offset += local.length + name.length + m.data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}
