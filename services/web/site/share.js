// A recorded session as a link: the script packed into the address's
// fragment, which the browser never sends to a server, so the link replays
// on any device that has the site, from the site's own files alone.
//
//   PAGE.html?replay#session=PROGRAM.COUNT.DATA
//
// PROGRAM names the program the session is of; DATA is base64url (the
// letters, digits, "-" and "_": none needs escaping in an address, so the
// link stays as short as the encoding makes it, and survives being pasted
// into a mail or a chat) of four bytes of CRC-32 of the script, big-endian,
// then the script compressed as raw deflate (CompressionStream's
// "deflate-raw", in every current browser, so no code of the page's own
// packs it; raw, since the zlib and gzip wrappings only add a header and a
// weaker or longer check of their own); COUNT is how many characters DATA
// has. A link cut anywhere is told by COUNT; a damaged one by its
// characters, its deflate or its CRC; one of another program by PROGRAM.
// What passes is the script's text, read by the script reader of every
// replay, whose rules alone decide what runs.
//
// window.sestica.share: inLink() whether the page's address holds such a
// session; script() its script's bytes (or an Error whose message says, as
// part of a sentence, why there is none: error.link is set); link(bytes)
// the link of a script, or an Error when the session is too long for one;
// offer(blob, name) shows the link of a saved session, where the page
// shows what it saved.
"use strict";
(function () {
  const s = window.sestica;
  const program = document.body.dataset.program;

  // The longest address the tested browsers take, in characters: Firefox
  // ESR 153 1048572, Chromium 156 2097152 (measured with the page's own
  // navigation and a typed one). A link is kept below the smaller.
  const longestLink = 1000000;
  // The longest script a replay reads (the script reader's limit), 4 MiB.
  const longestScript = 4 << 20;
  const prefix = "#session=";

  const crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  function toBase64url(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 8190) text += btoa(String.fromCharCode.apply(null, bytes.subarray(i, i + 8190)));
    return text.replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }

  // null where `text` is no base64url.
  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
    const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/") + "==".slice(0, (4 - (text.length % 4)) % 4));
    return Uint8Array.from(binary, (ch) => ch.charCodeAt(0));
  }

  // All of a stream's bytes; past `most` of them it is cancelled and null returned.
  async function readAll(stream, most) {
    const reader = stream.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      got += value.length;
      if (got > most) {
        reader.cancel().catch(() => {});
        return null;
      }
      parts.push(value);
    }
    const bytes = new Uint8Array(got);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  function through(bytes, transform, most) {
    const writer = transform.writable.getWriter();
    writer.write(bytes).catch(() => {});
    writer.close().catch(() => {});
    return readAll(transform.readable, most);
  }

  const packs = typeof CompressionStream === "function" && typeof DecompressionStream === "function";

  function inLink() {
    return location.hash.startsWith(prefix);
  }

  // The script of the session in the address, checked as the comment at
  // the top says.
  async function script() {
    const refused = (text) => Object.assign(new Error(text), { link: true });
    const fragment = location.hash.slice(prefix.length);
    const fields = /^([a-z]{1,16})\.(\d{1,9})\.(.*)$/s.exec(fragment);
    if (!fields) throw refused("the link is damaged: its session is not written as a link's");
    const [, of, count, data] = fields;
    if (of !== program) throw refused("the link holds a session of " + of + ", not of " + program);
    const length = Number(count);
    if (length > longestLink) throw refused("the link is longer than a link of this site can be");
    if (data.length < length)
      throw refused("the link is cut short: it holds " + data.length + " of its session's " + length + " characters");
    if (data.length > length) throw refused("the link is damaged: its session has more characters than it says");
    const bytes = fromBase64url(data);
    if (!bytes) throw refused("the link is damaged: its session holds characters no link has");
    if (bytes.length < 4) throw refused("the link is damaged: its session is not written as a link's");
    if (!packs) throw refused("this browser cannot unpack a link's session (it has no DecompressionStream)");
    let text;
    try {
      text = await through(bytes.subarray(4), new DecompressionStream("deflate-raw"), longestScript);
    } catch (error) {
      throw refused("the link is damaged: its session does not unpack");
    }
    if (text === null) throw refused("the link's session unpacks to more than " + (longestScript >> 20) + " MiB");
    const check = ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]) >>> 0;
    if (crc32(text) !== check) throw refused("the link is damaged: its session is not the one it was made of");
    return text;
  }

  // The link that replays `bytes` (a script) on this page's program.
  async function link(bytes) {
    if (!packs) throw Object.assign(new Error("this browser cannot pack a session into a link"), { tooLong: false });
    const packed = await through(bytes, new CompressionStream("deflate-raw"), Infinity);
    const whole = new Uint8Array(4 + packed.length);
    const c = crc32(bytes);
    whole.set([c >>> 24, (c >>> 16) & 0xff, (c >>> 8) & 0xff, c & 0xff]);
    whole.set(packed, 4);
    const data = toBase64url(whole);
    const address = new URL(program + ".html?replay", location.href);
    address.hash = "";
    const text = address.href + prefix + program + "." + data.length + "." + data;
    if (text.length > longestLink)
      throw Object.assign(
        new Error(
          "this session is too long for a link (" + text.length + " characters, at most " + longestLink +
            "): share its script file instead"
        ),
        { tooLong: true }
      );
    return text;
  }

  // ------------------------------------------------------------ on the page

  // A saved session's link, in a field to copy from, with a button that
  // copies it; or why there is none, with the file's name to share instead.
  const box = document.createElement("p");
  box.id = "share";
  box.hidden = true;
  const field = document.createElement("input");
  field.type = "text";
  field.readOnly = true;
  field.id = "share-link";
  field.setAttribute("aria-label", "The session's link");
  field.tabIndex = -1;
  const copy = document.createElement("button");
  copy.type = "button";
  copy.id = "share-copy";
  copy.textContent = "Copy the link";
  copy.tabIndex = -1;
  copy.addEventListener("mousedown", (e) => e.preventDefault());
  const said = document.createElement("span");
  said.id = "share-note";
  copy.addEventListener("click", () => {
    field.select();
    const done = navigator.clipboard && navigator.clipboard.writeText ? navigator.clipboard.writeText(field.value) : null;
    if (done) done.then(() => (said.textContent = " Copied.")).catch(() => (said.textContent = " Select it and copy."));
    else said.textContent = " Select it and copy.";
  });

  let made = null; // the last link made, or the Error of why there is none

  async function offer(blob, name) {
    try {
      made = await link(new Uint8Array(await blob.arrayBuffer()));
      box.replaceChildren("A link that replays it: ", field, " ", copy, said);
      field.value = made;
      said.textContent = "";
    } catch (error) {
      made = error;
      box.textContent = "No link: " + error.message + (name ? " (" + name + ")." : ".");
    }
    box.hidden = false;
    // Under the ended layer's note once the program has ended, else with the controls.
    const ended = document.getElementById("ended");
    if (s.status !== null) document.getElementById("ended-note").after(box);
    else if (!box.isConnected || ended.contains(box)) s.controls.element.append(box);
    return made;
  }

  // Another session's link put in the address of this page is a new
  // start, on that session.
  addEventListener("hashchange", () => {
    if (inLink()) location.reload();
  });

  s.share = { inLink: inLink, script: script, link: link, offer: offer, longestLink: longestLink };
})();
