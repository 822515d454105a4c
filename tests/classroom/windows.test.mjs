// Windows of vemo-classroom on a display without a screen, with real media over a media server.

import assert from 'node:assert/strict';
import { execFile, spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, readdir, readFile, readlink, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import { Classroom, colours } from '../../testing/classroom.mjs';
import { SoundServer } from '../../testing/sound.mjs';
import { start, startDisplay, until } from '../../testing/webdriver.mjs';

const run = promisify(execFile);
const programs = process.env.VEMO_PROGRAMS;
const places = {
  left: { x: 0, y: 0, width: 800, height: 700 },
  right: { x: 800, y: 0, width: 800, height: 700 },
};
describe('a class in windows', () => {
  let classroom;
  let teacher;
  let ada;
  let sessions;
  before(async () => {
    sessions = await mkdtemp(`${tmpdir()}/vemo-sessions-`);
    classroom = await Classroom.start(programs, {
      width: 1600, height: 1000, allow: true, options: ['--record', sessions],
    });
    teacher = await classroom.open('Ms. Novak', places.left);
    ada = await classroom.open('Ada', places.right);
  });
  after(async () => {
    await classroom?.stop();
    await rm(sessions, { recursive: true, force: true });
  });

  it('each sees and hears the other', async () => {
    await teacher.enter();
    await ada.enter();
    await teacher.press('[data-control=Camera]');
    await teacher.press('[data-control=Microphone]');
    await ada.press('[data-control=Camera]');
    await teacher.seesColour('Ada', colours[1]);
    await ada.seesColour('Ms. Novak', colours[0]);
    await ada.seesColour('Ada', colours[1]);
    await ada.seesMoving('Ms. Novak');
    await ada.has('.tile[data-user="Ms. Novak"][data-speaking=yes]');
    await teacher.press('[data-control=Microphone]');
    await ada.has('.tile[data-user="Ms. Novak"][data-speaking=no]');
  });

  it('music is heard by the others', async () => {
    await teacher.press('[data-page=music]');
    await teacher.press('button[title=Play]');
    await ada.has('.tile[data-user="Ms. Novak"][data-speaking=yes]');
    await teacher.press('button[title=Stop]');
    await ada.has('.tile[data-user="Ms. Novak"][data-speaking=no]');
    await teacher.press('[data-page=music]');
  });

  it('what is pressed on a picture is pressed on the page beneath it', async () => {
    const box = await ada.window.run(
      `document.addEventListener('click', ({ target }) => {
         document.body.dataset.pressed = target.closest('[data-native-view]')?.dataset.nativeView;
       });
       const place = document.querySelector('[data-native-view="Ms. Novak/0"]').getBoundingClientRect();
       return { x: place.x + place.width / 2, y: place.y + place.height / 2, page: innerHeight };`,
    );
    const { x, y, height } = ada.place;
    await classroom.desktop.click(x + box.x, y + height - box.page + box.y);
    await ada.has('body[data-pressed="Ms. Novak/0"]');
  });

  it('pictures follow when the page scrolls and the window changes', async () => {
    await teacher.resize({ ...places.left, width: 320, height: 300 });
    await teacher.seesColour('Ms. Novak', colours[0]);
    const moved = await teacher.window.run(
      `const tiles = document.querySelector('.tiles');
       tiles.scrollTop = tiles.scrollHeight;
       return tiles.scrollTop;`,
    );
    assert.ok(moved > 0, 'there was nothing to scroll');
    await teacher.seesColour('Ada', colours[1]);
    await teacher.resize(places.left);
    await teacher.seesColour('Ada', colours[1]);
    await teacher.seesColour('Ms. Novak', colours[0]);
  });

  it('a page that is loaded anew can enter at once, though the former leaves slowly', async () => {
    await ada.enter();
    for (let time = 0; time < 2; ++time) {
      const held = classroom.way.hold(1000);
      await ada.enter();
      await teacher.has('.tile[data-user=Ada]');
      await held;
    }
    await ada.seesColour('Ms. Novak', colours[0]);
  });

  it('the next page waits until the engine of the former has said goodbye', async () => {
    // Longer than it is waited for, the goodbye can't be held up: a slow machine tries again.
    const longest = 2000;
    let held = Infinity;
    for (let tries = 0; held > longest; ++tries) {
      assert.ok(tries < 5, 'this machine is too slow');
      await ada.enter();
      const records = (await readFile(classroom.log, 'utf8')).split('\n').length;
      const letGo = await classroom.holdServer();
      const begun = Date.now();
      await ada.window.ask('POST', '/refresh', {});
      await ada.has('body[data-phase=connecting]');
      await ada.window.run('return document.readyState');
      const until = new Date();
      letGo();
      held = Date.now() - begun;
      await ada.has('body[data-phase=outside]');
      const made = (await readFile(classroom.log, 'utf8'))
        .split('\n')
        .slice(records - 1)
        .filter((line) => line.includes('"actionName":"initSDK"'))
        .map((line) => new Date(JSON.parse(line).time));
      assert.ok(made.length > 0, 'there is no record of the next router');
      if (held <= longest) assert.ok(made[0] >= until, `${made[0].toISOString()} is too early`);
    }
    await ada.enter();
  });

  it('goes on after its server was killed and has been started again', async () => {
    const startAgain = await classroom.killServer();
    for (const who of [teacher, ada]) await who.hasNot('[data-connection=good]');
    await startAgain();
    for (const who of [teacher, ada]) await who.has('[data-connection=good]');
    await ada.has('.tile[data-user="Ms. Novak"]');
    // The picture that stood still moves again.
    await ada.seesMoving('Ms. Novak');
    await ada.press('[data-control=Camera]');
    await teacher.seesColour('Ada', colours[1]);
    await ada.press('[data-control=Camera]');
  });

  it('a window that is closed while it enters leaves nobody in the room', async () => {
    const ben = await classroom.open('Ben', { x: 0, y: 700, width: 500, height: 300 });
    await ben.visit();
    await ben.press('button.primary');
    await ben.close();
    // Who is in a room can't enter it again under the same name.
    const again = await classroom.open('Ben', { x: 0, y: 700, width: 500, height: 300 });
    await again.enter();
    await teacher.has('.tile[data-user=Ben]');
    await again.close();
    await teacher.hasNot('.tile[data-user=Ben]');
    await ada.seesColour('Ms. Novak', colours[0]);
  });

  it('whole sessions are recorded, and play as they were', async () => {
    await ada.enter();
    const ended = await until('recordings that ended', async () => {
      const texts = (await readdir(sessions)).map((name) => readFile(`${sessions}/${name}`, 'utf8'));
      const whole = (await Promise.all(texts)).filter((text) => text.endsWith('{"end":true}\n'));
      return whole.some((text) => text.includes('"event":"onEnterRoom"')) && whole;
    });
    for (const text of ended) {
      assert.equal(text.includes(classroom.signature), false, 'a signature');
      const options = { input: text, encoding: 'utf8', maxBuffer: 1 << 28 };
      const scenario = spawnSync(`${programs}/replay/vemo-replay`, ['--from', '-'], options);
      assert.equal(scenario.status, 0, scenario.stderr);
      const checked = spawnSync(`${programs}/replay/vemo-replay`, ['--check', '-'], {
        ...options, input: scenario.stdout,
      });
      assert.equal(checked.status, 0, checked.stdout + checked.stderr);
    }
  });

  it('web processes are in a sandbox, where one can be had', async (t) => {
    const trial = ['--ro-bind', '/', '/', '--unshare-all', '--proc', '/proc', '--dev', '/dev', 'true'];
    const can = await run('bwrap', trial).then(() => true, () => false);
    if (!can) return t.skip('bwrap can make no sandbox here');
    const { stdout } = await run('ps', ['-e', '-o', 'pid=,ppid=,comm=']);
    const all = stdout.trim().split('\n').map((line) => line.trim().split(/\s+/));
    const below = (parent) =>
      all.filter(([, of]) => of === parent).flatMap((each) => [each, ...below(each[0])]);
    const pages = below(String(process.pid)).filter(([, , name]) => name.startsWith('WebKitWebPro'));
    assert.ok(pages.length > 0, 'there is no web process');
    const own = await readlink('/proc/self/ns/mnt');
    for (const [pid] of pages) assert.notEqual(await readlink(`/proc/${pid}/ns/mnt`), own);
  });

  it('a page gets neither elsewhere nor at files', async () => {
    const tried = await ada.window.ask('POST', '/execute/async', {
      script: `
        const done = arguments[arguments.length - 1];
        const outcome = (url) => fetch(url).then(({ status }) => 'got ' + status, () => 'refused');
        const frame = document.createElement('iframe');
        frame.srcdoc = '<script>parent.document.body.dataset.framed = "yes"</script>';
        document.body.append(frame);
        const inline = document.createElement('script');
        inline.textContent = 'document.body.dataset.inline = "yes"';
        document.body.append(inline);
        Promise.all(['file:///etc/passwd', 'vemo://classroom/..%2f..%2fpackage.json',
                     'vemo://elsewhere/classroom.html', 'http://10.99.0.1:8188/', 'classroom.html']
          .map(outcome)).then((fetched) => setTimeout(() => done({
            fetched,
            opened: String(window.open('classroom.html')),
            framed: document.body.dataset.framed ?? 'no',
            inline: document.body.dataset.inline ?? 'no',
            peers: typeof RTCPeerConnection,
            places: typeof webkit.messageHandlers.vemoPlaces,
          }), 0));`,
      args: [],
    });
    assert.deepEqual(tried, {
      fetched: ['refused', 'refused', 'refused', 'refused', 'got 200'],
      opened: 'null',
      framed: 'no',
      inline: 'no',
      peers: 'undefined',
      places: 'undefined',
    });
    await ada.window.run("location.href = 'http://10.99.0.1:8188/'");
    await ada.window.run("location.href = 'file:///etc/passwd'");
    await ada.window.run("location.href = 'data:text/html,elsewhere'");
    // Still in the class, and in touch with it.
    await ada.press('[data-control=Camera]');
    await teacher.seesColour('Ada', colours[1]);
  });
});

describe('a desktop with a sound server', () => {
  it('what is said into the microphone is heard from the speaker of the others', async () => {
    const pitch = 620;
    const sound = await SoundServer.start({ pitch });
    const classroom = await Classroom.start(programs, { width: 1600, height: 700, allow: true, sound });
    try {
      const teacher = await classroom.open('Ms. Novak', places.left);
      const ada = await classroom.open('Ada', places.right);
      await teacher.enter();
      await ada.enter();
      await teacher.press('[data-control=Microphone]');
      await sound.plays(pitch);
      await teacher.press('[data-control=Microphone]'); // muted
      await sound.plays(0);
      await teacher.press('[data-control=Microphone]');
      await sound.plays(pitch);
    } finally {
      await classroom.stop();
      await sound.stop();
    }
  });
});

describe('a desktop with a camera portal', () => {
  /** A class of one, who presses the camera while the portal answers so; how often it was asked. */
  async function press(answer, then) {
    const portal = await start(process.env.VEMO_FAKE_PORTAL, [answer], { ready: /^ready$/ });
    const classroom = await Classroom.start(programs, { width: 800, height: 700 });
    try {
      const ada = await classroom.open('Ada', places.left);
      await ada.enter();
      await ada.press('[data-control=Camera]');
      await then(ada, classroom);
    } finally {
      await classroom.stop();
      await portal.stop();
    }
    return portal.said.at(-1);
  }

  it('asks the user in place of the window, once', async () => {
    const asked = await press('allow', async (ada, classroom) => {
      await ada.seesColour('Ada', colours[0]);
      await ada.enter();
      await ada.press('[data-control=Camera]');
      await ada.seesColour('Ada', colours[0]);
      assert.equal((await classroom.windowIds()).length, 1, 'there is a prompt');
      await assert.rejects(readFile(`${classroom.folder}/vemo/classroom.ini`), 'it was kept');
    });
    assert.equal(asked, 'asked 1');
  });

  it('refuses for the user, who is not asked again', async () => {
    const asked = await press('refuse', async (ada, classroom) => {
      await ada.has('.toasts .toast.bad');
      await ada.press('[data-control=Camera]');
      await ada.promptFor(); // the page's alert, which leads to the settings
      assert.equal((await classroom.windowIds()).length, 2);
    });
    assert.equal(asked, 'asked 1');
  });

  it('leaves it to the window where the portal comes to no answer', async () => {
    const asked = await press('fail', async (ada) => {
      await ada.promptFor();
      await ada.answerPrompt(true);
      await ada.seesColour('Ada', colours[0]);
    });
    assert.equal(asked, 'asked 1');
  });
});

describe('a page of another origin', () => {
  it('is shown where it is named, and reaches the classroom; others are not', async () => {
    const page = (_, answer) => {
      answer.setHeader('content-type', 'text/html');
      answer.end(`<script>
        window.vemoBridge = { onReply: ({ error }) => (document.title = 'answer ' + error.errcode) };
        webkit.messageHandlers.vemo.postMessage(
          JSON.stringify({ head: { module: 'kobu', action: 'nothing' }, params: {}, cbid: '1' }));
      </script>`);
    };
    const [named, other] = [createServer(page), createServer(page)];
    for (const server of [named, other]) await once(server.listen(0, '127.0.0.1'), 'listening');
    const url = `http://127.0.0.1:${named.address().port}/`;
    const classroom = await Classroom.start(programs, {
      width: 800,
      height: 600,
      options: ['--page-url', url],
    });
    try {
      const window = await classroom.desktop.open(url);
      await until('the answer', async () => (await window.run('return document.title')) === 'answer -1');
      await window.run(`location.href = 'http://127.0.0.1:${other.address().port}/'`);
      await window.run("document.title = 'still here'");
      assert.equal(await window.run('return location.href'), url);
      assert.equal(await window.run('return document.title'), 'still here');
    } finally {
      await classroom.stop();
      named.close();
      other.close();
    }
  });
});

describe('the program', () => {
  const program = `${programs}/classroom/vemo-classroom`;
  async function outcome(args, env) {
    const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '';
    child.stderr.on('data', (text) => (said += text));
    const [code] = await once(child, 'close');
    return { code, said };
  }

  it('says what is wrong with how it was started', async () => {
    const none = await outcome([], { DISPLAY: ':9999', WAYLAND_DISPLAY: '' });
    assert.equal(none.code, 2);
    assert.match(none.said, /There is no display to open windows on/);
    const page = await outcome(['--page', '/nowhere'], {});
    assert.deepEqual(page, { code: 2, said: 'vemo-classroom: There is no page in /nowhere.\n' });
    const unread = await outcome(['--relays-file', '/nowhere'], {});
    assert.deepEqual(unread, { code: 2, said: "vemo-classroom: /nowhere can't be read.\n" });
    const folder = await mkdtemp(join(tmpdir(), 'vemo-relays-'));
    try {
      const file = join(folder, 'relays');
      await writeFile(file, '# ours\nstun://host\nturns://ada:secret@host\n');
      const wrong = await outcome(['--relays-file', file], {});
      assert.equal(wrong.code, 2);
      assert.match(wrong.said, new RegExp(`^vemo-classroom: ${file}, line 3: relays can't be reached over TLS`));
      assert.doesNotMatch(wrong.said, /secret/);
    } finally {
      await rm(folder, { recursive: true });
    }
  });

  it('opens several windows and ends cleanly when it is told to', async () => {
    const display = await startDisplay(800, 600);
    const env = { ...process.env, DISPLAY: display.name, NO_AT_BRIDGE: '1', LIBGL_ALWAYS_SOFTWARE: '1' };
    const args = ['--windows', '2', '--test-media', '--server', 'ws://10.99.0.1:1'];
    const child = spawn(program, args, { env, stdio: ['ignore', 'ignore', 'inherit'] });
    try {
      const ended = once(child, 'exit');
      const search = ['search', '--onlyvisible', '--class', 'vemo-classroom'];
      await until('two windows', async () => {
        assert.equal(child.exitCode, null, 'it has ended already');
        const { stdout } = await run('xdotool', search, { env }).catch(() => ({ stdout: '' }));
        return stdout.trim().split('\n').length === 2;
      });
      child.kill('SIGTERM');
      assert.deepEqual(await ended, [0, null]);
    } finally {
      child.kill('SIGKILL');
      await display.stop();
    }
  });
});
