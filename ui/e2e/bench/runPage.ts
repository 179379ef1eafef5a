// Time from pressing "▶ 반배정 실행" to the run's toast in the real window,
// for a 400-student grade in 12 classes and a 1,000-student grade in 30, with
// both engines; and the longest pause between two painted frames meanwhile,
// which shows whether the window stayed responsive.
import { By } from 'selenium-webdriver';
import { configJsonText } from '../../engine/result';
import { defaultCaseConfig } from '../../engine/config';
import { formationYear } from '../../api/time';
import { isRegular } from '../../engine/students';
import { generateRoster } from '../../engine/testing/roster';
import { Desktop } from '../harness/desktop';
import { chooseGrade, loadRoster, pressRun, signInFirstRun, type RunTiming } from '../harness/roster';

const YEAR = formationYear();

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export async function main(args: string[]): Promise<void> {
  const repeats = Number(args[0] ?? 3);
  const app = await Desktop.start();
  try {
    await signInFirstRun(app, '벤치초등학교');
    await app.driver.manage().setTimeouts({ script: 300_000 });
    const plans: [number, number, number][] = [
      [400, 12, 3],
      [1000, 30, 4],
    ];
    for (const [size, k, grade] of plans) {
      await chooseGrade(app, grade);
      const roster = generateRoster({ size, schoolYear: YEAR, grade, seed: 7 });
      const outside = new Set(roster.students.filter((s) => s.excluded || !isRegular(s)).map((s) => s.id));
      for (const s of roster.students) {
        s.sameBanIds = s.sameBanIds.filter((id) => !outside.has(id));
        s.diffBanIds = s.diffBanIds.filter((id) => !outside.has(id));
      }
      await loadRoster(app, YEAR, grade, roster);
      for (const engine of ['AUTO', 'HYBRID']) {
        const config = { ...defaultCaseConfig('A', k), criterion: 'GRADE', distributeType: engine };
        const saved = await app.invoke('banconfig_save', { schoolYear: YEAR, grade, caseCode: 'A', configJson: configJsonText(config) });
        if (!saved.ok) throw new Error(JSON.stringify(saved.error));
        const times: RunTiming[] = [];
        for (let i = 0; i < repeats; i++) {
          await app.driver.executeScript("location.hash = '#/dashboard'");
          await app.driver.executeScript("location.hash = '#/step4'");
          await app.waitFor(
            async () => {
              const [b] = await app.driver.findElements(By.css('[data-run="A"]'));
              return b !== undefined && (await b.isEnabled());
            },
            30_000,
            'run button',
          );
          const t = await pressRun(app, '[data-run="A"]');
          if (t.error) throw new Error(t.error);
          times.push(t);
          await app.waitFor(async () => (await app.driver.executeScript<string>('return location.hash')) === '#/step5', 10_000, 'step 5');
        }
        console.log(
          `${size}×${k} ${engine === 'HYBRID' ? 'hybrid' : 'automatic'}: press → toast median ${median(times.map((t) => t.ms)).toFixed(0)} ms ` +
            `(${times.map((t) => t.ms.toFixed(0)).join(', ')}); longest frame gap ${Math.max(...times.map((t) => t.maxGap)).toFixed(0)} ms; ` +
            `toast "${times[0].toast}"`,
        );
      }
    }
  } finally {
    await app.quit();
  }
}
