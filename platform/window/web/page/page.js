// The terminal in the page: the display drawn from the pictures the
// terminal sends, keys from the keypad buttons and the PC keyboard, the
// printer's paper, the buzzer and the message boxes. The messages are
// described in web_protocol.h and the README.
'use strict';

const W = 128, H = 64;
const UNLIT = 'rgb(160, 208, 112)', LIT = 'rgb(0, 0, 0)';

// Server -> page, page -> server.
const PICTURE = 0x01, PAPER = 0x02, TONE = 0x03, BOX = 0x04, BOX_GONE = 0x05, TITLE = 0x06,
      ECHO_REPLY = 0x07, IDLE = 0x08;
const KEY = 0x81, BOX_ANSWER = 0x82, SWITCH_OFF = 0x83, ECHO = 0x84, WAIT_IDLE = 0x85;

// Virtual-key numbers of the keypad buttons, by their key-script names.
const BUTTON_VK = {
    Enter: 0x0D, Esc: 0x1B, Backspace: 0x08, Up: 0x26, Down: 0x28, F1: 0x70, F4: 0x73,
    NumMul: 0x6A, Period: 0xBE, Shift: 0x10,
};
for (let d = 0; d <= 9; d++) BUTTON_VK[String(d)] = 0x30 + d;

// PC keys by their place on the keyboard; the punctuation keys carry the
// numbers of a US layout, as in the desktop window.
const CODE_VK = {
    Backspace: 0x08, Tab: 0x09, Enter: 0x0D, NumpadEnter: 0x0D, ShiftLeft: 0x10, ShiftRight: 0x10,
    ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12, Pause: 0x13,
    CapsLock: 0x14, Escape: 0x1B, Space: 0x20, PageUp: 0x21, PageDown: 0x22, End: 0x23,
    Home: 0x24, ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28,
    PrintScreen: 0x2C, Insert: 0x2D, Delete: 0x2E, MetaLeft: 0x5B, MetaRight: 0x5C,
    ContextMenu: 0x5D, NumpadMultiply: 0x6A, NumpadAdd: 0x6B, NumpadComma: 0x6C,
    NumpadSubtract: 0x6D, NumpadDivide: 0x6F, NumLock: 0x90, ScrollLock: 0x91,
    AudioVolumeMute: 0xAD, AudioVolumeDown: 0xAE, AudioVolumeUp: 0xAF, MediaTrackNext: 0xB0,
    MediaTrackPrevious: 0xB1, MediaStop: 0xB2, MediaPlayPause: 0xB3, Semicolon: 0xBA,
    Equal: 0xBB, Comma: 0xBC, Minus: 0xBD, Period: 0xBE, Slash: 0xBF, Backquote: 0xC0,
    BracketLeft: 0xDB, Backslash: 0xDC, BracketRight: 0xDD, Quote: 0xDE, IntlBackslash: 0xE2,
};
// Keypad digits and dot: their own numbers with Num Lock on, the cursor and
// editing keys printed on them with Num Lock off.
const KEYPAD_OFF = {
    Numpad0: 0x2D, Numpad1: 0x23, Numpad2: 0x28, Numpad3: 0x22, Numpad4: 0x25, Numpad5: 0x0C,
    Numpad6: 0x27, Numpad7: 0x24, Numpad8: 0x26, Numpad9: 0x21, NumpadDecimal: 0x2E,
};
const NO_KEY = 0xFF;

function virtualKey(e) {
    const code = e.code || '';
    if (code in KEYPAD_OFF) {
        const on = e.getModifierState ? e.getModifierState('NumLock') : /^[0-9.,]$/.test(e.key);
        if (!on) return KEYPAD_OFF[code];
        return code === 'NumpadDecimal' ? 0x6E : 0x60 + Number(code.slice(6));
    }
    // Letters follow the layout where it gives a Latin letter, the key's
    // place otherwise.
    if (/^[a-zA-Z]$/.test(e.key || '')) return e.key.toUpperCase().charCodeAt(0);
    let m = /^Key([A-Z])$/.exec(code);
    if (m) return m[1].charCodeAt(0);
    m = /^Digit([0-9])$/.exec(code);
    if (m) return 0x30 + Number(m[1]);
    m = /^F([0-9]+)$/.exec(code);
    if (m && Number(m[1]) >= 1 && Number(m[1]) <= 24) return 0x70 + Number(m[1]) - 1;
    return code in CODE_VK ? CODE_VK[code] : NO_KEY;
}

// The browser keeps these: reload, full screen, its tools, moving the focus.
const BROWSER_KEYS = new Set(['F5', 'F11', 'F12', 'Tab']);

const canvas = document.getElementById('display');
const gc = canvas.getContext('2d', {alpha: false});
const paper = document.getElementById('paper');
const status = document.getElementById('status');
const boxDialog = document.getElementById('box');
const boxCaption = document.getElementById('box-caption');
const boxText = document.getElementById('box-text');
const boxOk = document.getElementById('box-ok');

const dots = new Uint8Array(W * H);  // 1 = lit
let scale = 0;  // canvas pixels a dot
const utf8 = new TextDecoder('utf-8');
const dos = new TextDecoder('ibm866');  // the printer's coding

let socket = null;
let switchedOff = false;
let boxes = [];  // open boxes, oldest first: {id, caption, text}
let shownBox = null;

// Whole canvas pixels a dot: as large as fits beside the paper roll and
// above the keypad, two CSS pixels at least.
function fit() {
    const ratio = window.devicePixelRatio || 1;
    const roll = document.getElementById('roll').offsetWidth + 100;
    const room = Math.min(window.innerWidth - roll - 80, (window.innerHeight - 470) * 2, 640);
    const cssDot = Math.max(2, Math.floor(room / W));
    const k = Math.max(1, Math.floor(cssDot * ratio));
    if (k === scale) return;
    scale = k;
    canvas.width = W * k;
    canvas.height = H * k;
    canvas.style.width = (W * k / ratio) + 'px';
    canvas.style.height = (H * k / ratio) + 'px';
    draw(0, 0, W, H);
}

// Each row of the rectangle in runs of one colour, every dot a k x k square.
function draw(x, y, w, h) {
    const k = scale;
    for (let r = y; r < y + h; r++) {
        let c = x;
        while (c < x + w) {
            const lit = dots[r * W + c];
            let end = c + 1;
            while (end < x + w && dots[r * W + end] === lit) end++;
            gc.fillStyle = lit ? LIT : UNLIT;
            gc.fillRect(c * k, r * k, (end - c) * k, k);
            c = end;
        }
    }
}

function send(bytes) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(new Uint8Array(bytes));
}

// What the page's script interface (window.mirtel) waits for.
let drawnWaiters = [];
let echoWaiters = [];
let idleWaiters = [];

function picture(v) {
    if (v.byteLength < 5) return;
    const x = v.getUint8(1), y = v.getUint8(2), w = v.getUint8(3), h = v.getUint8(4);
    if (x + w > W || y + h > H || v.byteLength < 5 + Math.ceil(w * h / 8)) return;
    let bit = 0;
    for (let r = 0; r < h; r++)
        for (let c = 0; c < w; c++, bit++)
            dots[(y + r) * W + x + c] = (v.getUint8(5 + (bit >> 3)) >> (7 - (bit & 7))) & 1;
    draw(x, y, w, h);
    const now = performance.now();
    const waiting = drawnWaiters;
    drawnWaiters = [];
    for (const f of waiting) f(now);
}

function printLine(bytes) {
    const line = document.createElement('div');
    line.textContent = dos.decode(bytes);
    paper.appendChild(line);
    while (paper.childElementCount > 1000) paper.firstElementChild.remove();
    paper.scrollTop = paper.scrollHeight;
}

let audio = null;

function audioContext() {
    if (!audio) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return null;
        audio = new Context();
    }
    if (audio.state === 'suspended') audio.resume().catch(() => {});
    return audio;
}

function tone(frequency, ms) {
    const a = audioContext();
    if (!a || frequency <= 0 || ms <= 0) return;
    const osc = a.createOscillator();
    const gain = a.createGain();
    osc.type = 'square';
    osc.frequency.value = frequency;
    gain.gain.value = 0.08;
    osc.connect(gain).connect(a.destination);
    const t = a.currentTime;
    osc.start(t);
    osc.stop(t + ms / 1000);
}

function showBoxes() {
    if (shownBox && boxes.includes(shownBox)) return;
    shownBox = boxes.length ? boxes[0] : null;
    if (!shownBox) {
        if (boxDialog.open) boxDialog.close();
        return;
    }
    boxCaption.textContent = shownBox.caption;
    boxText.textContent = shownBox.text;
    if (!boxDialog.open) boxDialog.showModal();
    boxOk.focus();
}

function answerBox() {
    if (!shownBox) return;
    const id = shownBox.id;
    send([BOX_ANSWER, id & 0xFF, (id >>> 8) & 0xFF, (id >>> 16) & 0xFF, (id >>> 24) & 0xFF]);
    boxes = boxes.filter(b => b.id !== id);
    showBoxes();
}

let received = 0;  // messages from the terminal

function receive(data) {
    received++;
    const v = new DataView(data);
    if (v.byteLength < 1) return;
    const bytes = new Uint8Array(data, 1);
    switch (v.getUint8(0)) {
    case PICTURE:
        picture(v);
        break;
    case PAPER:
        printLine(bytes);
        break;
    case TONE:
        if (v.byteLength >= 9) tone(v.getUint32(1, true), v.getUint32(5, true));
        break;
    case BOX: {
        if (v.byteLength < 7) break;
        const id = v.getUint32(1, true), n = v.getUint16(5, true);
        const caption = utf8.decode(new Uint8Array(data, 7, Math.min(n, v.byteLength - 7)));
        const text = utf8.decode(new Uint8Array(data, Math.min(7 + n, v.byteLength)));
        boxes.push({id, caption, text});
        showBoxes();
        break;
    }
    case BOX_GONE:
        if (v.byteLength >= 5) {
            const id = v.getUint32(1, true);
            boxes = boxes.filter(b => b.id !== id);
            showBoxes();
        }
        break;
    case TITLE:
        document.title = utf8.decode(bytes) || document.title;
        break;
    case ECHO_REPLY: {
        const now = performance.now();
        const waiting = echoWaiters;
        echoWaiters = [];
        for (const f of waiting) f(now);
        break;
    }
    case IDLE: {
        const waiting = idleWaiters;
        idleWaiters = [];
        for (const f of waiting) f(v.byteLength > 1 && v.getUint8(1) === 1);
        break;
    }
    }
}

function connect() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const ws = new WebSocket(scheme + '//' + location.host + '/ws');
    ws.binaryType = 'arraybuffer';
    ws.onopen = () => {
        socket = ws;
        // The terminal sends its whole state to a page that connects.
        paper.replaceChildren();
        boxes = [];
        showBoxes();
        status.textContent = '';
        document.body.classList.add('connected');
    };
    ws.onmessage = e => receive(e.data);
    ws.onclose = () => {
        if (socket === ws) socket = null;
        document.body.classList.remove('connected');
        boxes = [];
        showBoxes();
        if (switchedOff) {
            status.textContent = 'The terminal is switched off.';
            return;
        }
        status.textContent = 'No connection to the terminal; trying again\u2026';
        setTimeout(connect, 1000);
    };
}

// A key-down with the character it typed (0: none), which a text entry
// takes as typed.
function key(vk, alt, ch = 0) {
    send([KEY, vk & 0xFF, alt ? 1 : 0, ch & 0xFF, (ch >>> 8) & 0xFF, (ch >>> 16) & 0xFF, 0]);
}

// The character a key-down types: one character, not with Ctrl, Alt or Meta.
function typedChar(e) {
    if (e.ctrlKey || e.altKey || e.metaKey || !e.key) return 0;
    const ch = e.key.codePointAt(0);
    return e.key.length === String.fromCodePoint(ch).length && ch >= 0x20 ? ch : 0;
}

document.addEventListener('keydown', e => {
    audioContext();
    if (boxDialog.open) return;  // the box has the keys until it is answered
    if (e.ctrlKey || e.metaKey || BROWSER_KEYS.has(e.code)) {
        key(virtualKey(e), e.altKey);
        return;
    }
    e.preventDefault();
    key(virtualKey(e), e.altKey || e.code === 'F10', typedChar(e));
});

for (const button of document.querySelectorAll('#keypad button')) {
    // The buttons never take the focus, so that the PC keyboard stays the
    // terminal's.
    button.addEventListener('mousedown', e => e.preventDefault());
    button.addEventListener('click', () => {
        audioContext();
        key(BUTTON_VK[button.dataset.key], false);
    });
}

document.getElementById('switch-off').addEventListener('mousedown', e => e.preventDefault());
document.getElementById('switch-off').addEventListener('click', () => {
    switchedOff = true;
    send([SWITCH_OFF]);
});

boxOk.addEventListener('click', answerBox);
// Esc answers the box as its OK does.
boxDialog.addEventListener('cancel', e => {
    e.preventDefault();
    answerBox();
});

// For scripts and measurements: press a keypad button and learn when the
// canvas next changed; an echo round trip over the same connection; wait
// until the terminal has handled the keys sent and waits for the next one.
window.mirtel = {
    connected() {
        return socket !== null;
    },
    get received() {
        return received;
    },
    idle() {
        return new Promise(resolve => {
            idleWaiters.push(resolve);
            send([WAIT_IDLE]);
        });
    },
    press(name) {
        const start = performance.now();
        return new Promise(resolve => {
            drawnWaiters.push(t => resolve(t - start));
            document.querySelector(`#keypad button[data-key="${name}"]`).click();
        });
    },
    echo() {
        const start = performance.now();
        return new Promise(resolve => {
            echoWaiters.push(t => resolve(t - start));
            send([ECHO, 1, 2, 3, 4]);
        });
    },
};

window.addEventListener('resize', fit);
fit();
connect();
